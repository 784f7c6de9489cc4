#include "platform/qt/QtDBusMenu.h"

#include <QBuffer>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {

// ----- marshalling -------------------------------------------------------------------------------
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayoutItem& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  arg.beginArray(qMetaTypeId<QDBusVariant>());
  for (const DBusMenuLayoutItem& child : item.children) {
    arg << QDBusVariant(QVariant::fromValue(child));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayoutItem& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  item.children.clear();
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    DBusMenuLayoutItem childItem;
    child.variant().value<QDBusArgument>() >> childItem;
    item.children.append(childItem);
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItem& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItem& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& keys) {
  arg.beginStructure();
  arg << keys.id << keys.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& keys) {
  arg.beginStructure();
  arg >> keys.id >> keys.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event) {
  arg.beginStructure();
  arg << event.id << event.eventId << event.data << event.timestamp;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event) {
  arg.beginStructure();
  arg >> event.id >> event.eventId >> event.data >> event.timestamp;
  arg.endStructure();
  return arg;
}

void RegisterDBusMenuTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<QList<int>>();
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    return true;
  }();
  (void)done;
}

QString DBusMenuLabel(const std::string& caption) {
  const QString text = FromLocal(caption);
  QString label;
  label.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'_') {
      label += QStringLiteral("__");
    } else if (c != u'&') {
      label += c;
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      label += u'&';
      ++i;
    } else if (i + 1 < text.size()) {
      label += u'_';
    }  // a lone "&" at the very end marks nothing
  }
  return label;
}

namespace {

QByteArray PngOf(const plat::TImageList* images, int index) {
  if (!images || index < 0 || index >= static_cast<int>(images->Images.size())) return {};
  const QImage image = ToQImage(images->Images[std::size_t(index)]);
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QVariantMap PropertiesOf(const plat::TMenuItem& item, const plat::TImageList* images) {
  QVariantMap p;
  p.insert(QStringLiteral("enabled"), item.Enabled);
  p.insert(QStringLiteral("visible"), item.Visible);
  if (item.IsSeparator()) {
    p.insert(QStringLiteral("type"), QStringLiteral("separator"));
    return p;
  }
  p.insert(QStringLiteral("label"), DBusMenuLabel(item.Caption));
  const QByteArray png = PngOf(images, item.ImageIndex);
  if (!png.isEmpty()) p.insert(QStringLiteral("icon-data"), png);
  // Every item that can carry a check mark says so, checked or not: a host that draws check
  // boxes (GTK's) lines its rows up by them, and rows of one family that differ in type come out
  // with stray or missing boxes.
  if (item.Checkable || item.Checked) {
    p.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
    p.insert(QStringLiteral("toggle-state"), item.Checked ? 1 : 0);
  }
  if (!item.Items.empty()) p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
  return p;
}

QVariantMap Filtered(const QVariantMap& all, const QStringList& names) {
  if (names.isEmpty()) return all;
  QVariantMap some;
  for (const QString& name : names) {
    const auto it = all.find(name);
    if (it != all.end()) some.insert(name, *it);
  }
  return some;
}

}  // namespace

// ----- the exporter ------------------------------------------------------------------------------
DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QString path,
                                   plat::TPopupMenu* const& menu)
    : connection_(std::move(connection)), path_(std::move(path)), menu_(menu) {
  RegisterDBusMenuTypes();
  // Complete before the host first asks: a host may show the first layout it reads.
  shown_ = Take();
  new DBusMenuAdaptor(this);
  exported_ = connection_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
}

DBusMenuExporter::~DBusMenuExporter() {
  if (exported_) connection_.unregisterObject(path_);
}

int DBusMenuExporter::IdOf(const plat::TMenuItem* item) {
  const auto [it, added] = ids_.try_emplace(item, nextId_);
  if (added) ++nextId_;
  return it->second;
}

void DBusMenuExporter::Add(Snapshot& shot, int parent, const std::vector<plat::TMenuItem*>& items) {
  std::vector<int>& children = shot.children[parent];
  for (plat::TMenuItem* item : items) {
    if (!item) continue;
    const int id = IdOf(item);
    // An item listed twice would give a host two entries with one id; the first one counts.
    if (shot.items.count(id)) continue;
    children.push_back(id);
    shot.items[id] = item;
    shot.parents[id] = parent;
    shot.properties[id] = PropertiesOf(*item, menu_ ? menu_->Images : nullptr);
    Add(shot, id, item->Items);
  }
}

DBusMenuExporter::Snapshot DBusMenuExporter::Take() {
  Snapshot shot;
  shot.properties[0] = {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
  shot.children[0];
  if (menu_) Add(shot, 0, menu_->Items);
  return shot;
}

bool DBusMenuExporter::Refresh() {
  Snapshot next = Take();
  DBusMenuItemList updated;
  DBusMenuItemKeysList removed;
  for (const auto& [id, props] : next.properties) {
    const auto old = shown_.properties.find(id);
    if (old == shown_.properties.end()) continue;  // new items come with the new layout
    DBusMenuItem changed{id, {}};
    DBusMenuItemKeys gone{id, {}};
    for (auto it = props.begin(); it != props.end(); ++it) {
      if (old->second.value(it.key()) != it.value())
        changed.properties.insert(it.key(), it.value());
    }
    for (auto it = old->second.begin(); it != old->second.end(); ++it) {
      if (!props.contains(it.key())) gone.properties.append(it.key());
    }
    if (!changed.properties.isEmpty()) updated.append(changed);
    if (!gone.properties.isEmpty()) removed.append(gone);
  }
  const bool layoutChanged = next.children != shown_.children;
  shown_ = std::move(next);
  if (!updated.isEmpty() || !removed.isEmpty()) emit ItemsPropertiesUpdated(updated, removed);
  // A host rebuilds the whole menu on LayoutUpdated (and lxqt-panel closes an open one), so it
  // goes out only when the tree itself changed.
  if (layoutChanged) emit LayoutUpdated(++revision_, 0);
  return layoutChanged || !updated.isEmpty() || !removed.isEmpty();
}

bool DBusMenuExporter::Prepare() {
  plat::TPopupMenu* menu = menu_;
  if (menu && menu->OnPopup) {
    menu->Program().Dispatch([menu] { menu->OnPopup(menu); });
  }
  return Refresh();
}

DBusMenuLayoutItem DBusMenuExporter::Layout(int id, int depth, const QStringList& names) const {
  DBusMenuLayoutItem item;
  item.id = id;
  item.properties = Filtered(shown_.properties.at(id), names);
  if (depth == 0) return item;
  const auto children = shown_.children.find(id);
  if (children == shown_.children.end()) return item;
  for (int child : children->second) item.children.append(Layout(child, depth - 1, names));
  return item;
}

bool DBusMenuExporter::Has(int id) const {
  return shown_.properties.count(id) != 0;
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuLayoutItem& layout) {
  layout = Layout(parentId, recursionDepth < 0 ? -1 : recursionDepth, propertyNames);
  return revision_;
}

DBusMenuItemList DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                      const QStringList& propertyNames) {
  DBusMenuItemList items;
  // No ids asks for every item.
  if (ids.isEmpty()) {
    for (const auto& [id, props] : shown_.properties) {
      items.append({id, Filtered(props, propertyNames)});
    }
    return items;
  }
  for (int id : ids) {
    if (Has(id)) items.append({id, Filtered(shown_.properties.at(id), propertyNames)});
  }
  return items;
}

bool DBusMenuExporter::GetProperty(int id, const QString& name, QVariant& value) const {
  if (!Has(id)) return false;
  value = shown_.properties.at(id).value(name);
  return true;
}

plat::TMenuItem* DBusMenuExporter::Pickable(int id) const {
  const auto found = shown_.items.find(id);
  if (found == shown_.items.end()) return nullptr;
  plat::TMenuItem* item = found->second;
  if (item->IsSeparator() || !item->Items.empty()) return nullptr;
  for (int at = id; at != 0; at = shown_.parents.at(at)) {
    const plat::TMenuItem* step = shown_.items.at(at);
    if (!step->Visible || !step->Enabled) return nullptr;
  }
  return item;
}

bool DBusMenuExporter::Event(int id, const QString& eventId) {
  if (!Has(id)) return false;
  if (eventId != QStringLiteral("clicked")) return true;  // opened, closed, hovered: nothing
  if (Pickable(id)) {
    // As after a pick in the QMenu: the item's Click runs once control is back in the event
    // loop, not inside the delivery of the host's call (it may open a dialog).
    QTimer::singleShot(0, this, [this, id] {
      if (plat::TMenuItem* item = Pickable(id)) item->Click();
    });
  }
  return true;
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList& events) {
  QList<int> errors;
  for (const DBusMenuEvent& e : events) {
    if (!Event(e.id, e.eventId)) errors.append(e.id);
  }
  return errors;
}

bool DBusMenuExporter::AboutToShow(int id) {
  // The root is what a host opens from the icon: refresh it as a QMenu is refreshed before it
  // shows. Submenus hold no refresh of their own.
  if (id == 0) return Prepare();
  return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  QList<int> updatesNeeded;
  for (int id : ids) {
    if (!Has(id)) {
      idErrors.append(id);
    } else if (AboutToShow(id)) {
      updatesNeeded.append(id);
    }
  }
  return updatesNeeded;
}

// ----- the adaptor -------------------------------------------------------------------------------
DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {
  connect(menu_, &DBusMenuExporter::ItemsPropertiesUpdated, this,
          &DBusMenuAdaptor::ItemsPropertiesUpdated);
  connect(menu_, &DBusMenuExporter::LayoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

QString DBusMenuAdaptor::TextDirection() const {
  return QGuiApplication::isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

void DBusMenuAdaptor::NoItem(const QDBusMessage& call, const QString& text) {
  call.setDelayedReply(true);  // the error below is the answer
  menu_->Connection().send(call.createErrorReply(QDBusError::InvalidArgs, text));
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                const QDBusMessage& call, DBusMenuLayoutItem& layout) {
  if (!menu_->Has(parentId)) {
    NoItem(call, QStringLiteral("No menu item %1").arg(parentId));
    return 0;
  }
  return menu_->GetLayout(parentId, recursionDepth, propertyNames, layout);
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames) {
  return menu_->GetGroupProperties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name, const QDBusMessage& call) {
  QVariant value;
  if (!menu_->GetProperty(id, name, value) || !value.isValid()) {
    NoItem(call, QStringLiteral("No property %1 on menu item %2").arg(name).arg(id));
    return QDBusVariant(QString());
  }
  return QDBusVariant(value);
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint,
                            const QDBusMessage& call) {
  if (!menu_->Event(id, eventId)) NoItem(call, QStringLiteral("No menu item %1").arg(id));
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) {
  return menu_->EventGroup(events);
}

bool DBusMenuAdaptor::AboutToShow(int id, const QDBusMessage& call) {
  if (!menu_->Has(id)) {
    NoItem(call, QStringLiteral("No menu item %1").arg(id));
    return false;
  }
  return menu_->AboutToShow(id);
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  return menu_->AboutToShowGroup(ids, idErrors);
}

}  // namespace brellow::qt
