// Modal dialogs that leave the tray icons working.
#include <QDialog>
#include <QEventLoop>
#include <algorithm>

#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {

int QtBackend::RunModal(QDialog& dialog) {
  // Disable what is enabled now and give back exactly that afterwards; a window that was
  // disabled already (an outer dialog's) stays as its own run leaves it.
  // Disabling moves the keyboard focus out of a window; it goes back where it was, so that
  // typing into an outer dialog goes on where it stopped.
  struct Disabled {
    QPointer<QWidget> window;
    QPointer<QWidget> focus;
  };
  std::vector<Disabled> disabled;
  auto disable = [&disabled](const QPointer<QWidget>& w) {
    if (w && w->isEnabled()) {
      disabled.push_back({w, w->focusWidget()});
      w->setEnabled(false);
    }
  };
  for (const QPointer<QWidget>& w : formWindows_) disable(w);
  for (const QPointer<QWidget>& w : dialogs_) disable(w);
  dialogs_.emplace_back(&dialog);

  // While the full-screen video window covers the screen (it stays on top), a box or dialog
  // must come above it; beneath it the user could neither see it nor click the video away.
  const bool overOnTop = std::any_of(formWindows_.begin(), formWindows_.end(), [](const auto& w) {
    return w && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  });
  if (overOnTop) dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);

  dialog.setWindowModality(Qt::NonModal);
  dialog.setResult(QDialog::Rejected);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  // Also returns when the application quits (the loop is told to exit with all others); the
  // dialog then counts as cancelled.
  loop.exec(QEventLoop::DialogExec);
  dialog.hide();

  std::erase_if(dialogs_, [&dialog](const QPointer<QWidget>& w) { return !w || w == &dialog; });
  for (const Disabled& d : disabled) {
    if (!d.window) continue;
    d.window->setEnabled(true);
    if (d.focus) d.focus->setFocus(Qt::OtherFocusReason);
  }
  // The dialog that is now on top gets the keyboard back.
  if (!dialogs_.empty() && dialogs_.back()) {
    dialogs_.back()->raise();
    dialogs_.back()->activateWindow();
  }
  return dialog.result();
}

}  // namespace brellow::qt
