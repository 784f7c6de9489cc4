#pragma once
// Inside the Qt backend: the backend object and the pieces its files share. Only the Qt
// backend's own sources (and its tests) include this; QtBackend.h stays free of Qt.
#include <QByteArray>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/Components.h"
#include "platform/RemoteControl.h"
#include "platform/qt/QtBackend.h"

class QApplication;
class QDialog;
class QFileDialog;
class QMenu;

namespace brellow::qt {

class StatusNotifierHost;
class TrayRouter;

// Strings in the components are 8-bit strings; Qt wants QString. Every text shown (captions,
// tooltips, titles, message boxes) goes through this one function: UTF-8 where the bytes form
// it, and each byte that does not shown as its Windows-1252 character ("caf\xE9" reads "café"),
// the code page such 8-bit names usually come from. Only what is shown is converted: the
// strings themselves, and paths handed to the file system, keep their bytes.
QString FromLocal(const std::string& s);

// 0xAARRGGBB pixels are exactly QImage::Format_ARGB32's (non-premultiplied) in-memory words.
QImage ToQImage(const plat::TBitmap& bitmap);
// The same picture without a copy: valid only while the bitmap lives unchanged (one paint).
QImage BitmapView(const plat::TBitmap& bitmap);

class QtBackend final : public plat::IBackend {
 public:
  // Takes over a QApplication that already exists.
  QtBackend(std::unique_ptr<QApplication> app, TIdentity identity, MediaEngineFactory engines);
  ~QtBackend() override;

  std::unique_ptr<plat::ITimerPeer> CreateTimer(plat::TTimer& timer) override;
  std::unique_ptr<plat::IFormPeer> CreateForm(plat::TForm& form) override;
  std::unique_ptr<plat::ITrayIconPeer> CreateTrayIcon(plat::TTrayIcon& icon) override;
  std::unique_ptr<plat::IMediaEngine> CreateMediaEngine() override;
  std::unique_ptr<plat::IRemotePeer> CreateRemoteControl(plat::TRemoteControl& remote) override;
  plat::TMenuItem* ShowPopupMenu(plat::TPopupMenu& menu, int x, int y) override;
  bool ExecuteFileDialog(plat::TOpenDialog& dialog) override;
  void MessageBox(const std::string& caption, const std::string& text,
                  plat::TMsgIcon icon) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  int ScreenWidth() override;
  int ScreenHeight() override;
  plat::TPoint CursorPos() override;
  void ActivateApplication() override;
  void RunLoop() override;
  void Quit() override;

  // The top-level widgets of our forms: the tray router must never mistake one of them for a
  // tray icon, and ActivateApplication looks among them for a window to bring forward.
  void AddFormWindow(QWidget* window);
  void RemoveFormWindow(QWidget* window);
  bool IsFormWindow(const QWidget* window) const;
  // A form's window whose peer is gone but which may still be inside one of its own event
  // handlers; deleted later, and at the latest when the backend goes.
  void Bury(QWidget* window);

  // The names the program goes by (the bus name, the desktop file's id).
  const TIdentity& Identity() const { return identity_; }
  TrayRouter& Tray() { return *tray_; }
  // The StatusNotifier items shown and their registration; made on first use.
  StatusNotifierHost& StatusNotifiers();

  // Runs `dialog` until it is closed and returns its result, keeping the event loop running.
  // Modal for our own windows (they are disabled meanwhile, earlier dialogs included), but not
  // in Qt's sense: Qt would also block the tray icons' windows, and the icons must keep
  // answering while a dialog waits.
  int RunModal(QDialog& dialog);
  // A question with Yes and No buttons, run by RunModal; true for Yes. No is the default, and
  // Escape or closing the box answers No.
  bool AskYesNo(const QString& caption, const QString& text, QMessageBox::Icon icon);

 private:
  std::unique_ptr<QApplication> app_;  // first member: destroyed last
  TIdentity identity_;
  MediaEngineFactory engines_;
  std::unique_ptr<TrayRouter> tray_;
  std::unique_ptr<StatusNotifierHost> statusNotifiers_;
  std::vector<QPointer<QWidget>> formWindows_;
  std::vector<QPointer<QWidget>> buried_;
  std::vector<QPointer<QWidget>> dialogs_;  // open modal dialogs, oldest first
  // The file dialogs' history, places and view, handed from one dialog to the next: for the run
  // only, as nothing is kept outside the state file.
  QByteArray fileDialogState_;
};

// Pieces the file dialog is made of, apart so that tests can check them without a dialog.
struct FilterEntry {
  QString description;  // shown exactly as given
  QString qtFilter;     // what QFileDialog parses: "description (p1 p2 ...)"
  QStringList patterns;
};
// "desc|patterns|desc|patterns..."; patterns separated by ";". A trailing description without
// a pattern list is dropped.
std::vector<FilterEntry> ParseFilter(const std::string& filter);
// Sets up a non-native dialog for `dialog` (mode, filters, the entry and file chosen last).
void ConfigureFileDialog(QFileDialog& qdialog, const plat::TOpenDialog& dialog);
// After the user confirmed: FileName and FilterIndex from the dialog.
void TakeFileDialogResult(const QFileDialog& qdialog, plat::TOpenDialog& dialog);

// Fills `qmenu` from the items' data; `picks` maps each pickable action to its item.
void BuildMenu(QMenu& qmenu, const std::vector<plat::TMenuItem*>& items,
               const plat::TImageList* images,
               std::vector<std::pair<QAction*, plat::TMenuItem*>>& picks);

}  // namespace brellow::qt
