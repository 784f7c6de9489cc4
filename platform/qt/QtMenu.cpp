// The popup menu, built afresh from the items' data each time it opens.
#include <QAction>
#include <QMenu>

#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {
namespace {

QIcon ItemIcon(const plat::TImageList* images, int index) {
  if (!images || index < 0 || index >= static_cast<int>(images->Images.size())) return QIcon();
  return QIcon(QPixmap::fromImage(ToQImage(images->Images[std::size_t(index)])));
}

}  // namespace

void BuildMenu(QMenu& qmenu, const std::vector<plat::TMenuItem*>& items,
               const plat::TImageList* images,
               std::vector<std::pair<QAction*, plat::TMenuItem*>>& picks) {
  // The items say exactly where separators go; Qt must not fold any away.
  qmenu.setSeparatorsCollapsible(false);
  for (plat::TMenuItem* item : items) {
    if (!item || !item->Visible) continue;
    if (item->IsSeparator()) {
      qmenu.addSeparator();
      continue;
    }
    // Captions go in as given: "&" marks the accelerator, and a file name's "&" is not doubled.
    const QString caption = FromLocal(item->Caption);
    if (!item->Items.empty()) {
      QMenu* sub = qmenu.addMenu(ItemIcon(images, item->ImageIndex), caption);
      sub->menuAction()->setEnabled(item->Enabled);
      BuildMenu(*sub, item->Items, images, picks);
      continue;
    }
    QAction* action = qmenu.addAction(ItemIcon(images, item->ImageIndex), caption);
    action->setEnabled(item->Enabled);
    // Checkable only while checked: an unchecked item shows no empty check box.
    if (item->Checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    picks.emplace_back(action, item);
  }
}

plat::TMenuItem* QtBackend::ShowPopupMenu(plat::TPopupMenu& menu, int x, int y) {
  QMenu qmenu;
  std::vector<std::pair<QAction*, plat::TMenuItem*>> picks;
  BuildMenu(qmenu, menu.Items, menu.Images, picks);
  if (qmenu.isEmpty()) return nullptr;
  // exec() keeps the event loop running (timers tick) and returns the action picked, with the
  // left or the right button, or nullptr when the menu was closed without a pick.
  QAction* picked = qmenu.exec(QPoint(x, y));
  for (const auto& [action, item] : picks) {
    if (action == picked) return item;
  }
  return nullptr;
}

}  // namespace brellow::qt
