#pragma once
// Inside the Win32 backend: the backend object and what its files share. Only the backend's own
// sources include this; Win32Backend.h stays free of <windows.h>.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Components.h"
#include "platform/RemoteControl.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Handles.h"

namespace brellow::win32 {

// ----- text ------------------------------------------------------------------------------------
// The components' strings are UTF-8; Windows wants UTF-16. Bytes that are not UTF-8 (names
// written by older programs in the Windows-1252 code page) read as Windows-1252, so "caf\xE9"
// shows and opens as "café".
std::wstring Widen(const std::string& text);
// What Windows hands back, as UTF-8.
std::string Narrow(const std::wstring& text);
// A name the user chose (a file dialog's path) as the program keeps it, and so writes it into
// the state file and playlists: in the ANSI code page, as other Windows programs read such
// files, when every character of it has a byte there and those bytes read back as the same name;
// as UTF-8 otherwise. Names read from files keep the bytes they had.
std::string ChosenName(const std::wstring& name);

// The private window messages of the backend's windows.
enum : UINT {
  WM_BRELLOW_RUN = WM_APP + 1,   // work posted from another thread is waiting
  WM_BRELLOW_TRAY = WM_APP + 2,  // a tray icon's mouse notification (wParam: uID)
};

class FormPeer;
class TrayPeer;

class Win32Backend final : public plat::IBackend {
 public:
  Win32Backend(HINSTANCE instance, TStartShow show);
  ~Win32Backend() override;
  // The windows exist; false when Windows refused one.
  bool Ready() const { return appWindow_ && messageWindow_; }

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

  HINSTANCE Instance() const { return instance_; }
  // The application's own window: zero-sized, titled with the application's title; while it is
  // shown the program has its entry in the taskbar. Every form and box is owned by it.
  HWND AppWindow() const { return appWindow_; }
  // Hidden and never shown: tray notifications, timers, work posted from other threads, and the
  // owner of the popup menu. A top-level window, not a message-only one: only top-level windows
  // hear the shell's "TaskbarCreated" broadcast.
  HWND MessageWindow() const { return messageWindow_; }

  // The components speak in pixels at 96 dots per inch; the screen may have more. The program
  // is aware of the monitor's DPI, so sizes and places are scaled here, once, both ways.
  int ToNative(int logical) const { return MulDiv(logical, dpi_, 96); }
  int ToLogical(int native) const { return MulDiv(native, 96, dpi_); }
  int Dpi() const { return dpi_; }

  // ----- forms -----
  // Called by a form's peer before it shows or hides its window. A start that asked for a
  // minimized window keeps the main form's first showing back (the splash is never seen);
  // returns true when this showing is held back.
  bool HoldBackShow(FormPeer& form);
  // After any form was shown or hidden: the taskbar entry exists exactly while one of the
  // program's windows is visible.
  void ApplyTaskbarRule();
  void NoteActive(FormPeer* form) { lastActive_ = form; }
  void FormGone(FormPeer* form);
  void AddForm(FormPeer* form) { forms_.push_back(form); }

  // ----- tray -----
  // The icon's id with the shell, 1 for the first icon made, then 2, 3 ...
  UINT AddTray(TrayPeer* peer);
  void RemoveTray(TrayPeer* peer);
  // The pictures of the icons, at the size the notification area shows them.
  int SmallIconSize() const;

  // While a modal box or dialog of ours is open the program is on screen, so it has its
  // taskbar entry.
  class ModalScope {
   public:
    explicit ModalScope(Win32Backend& backend);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    Win32Backend& backend_;
  };
  // The window that owns a modal box: the application's window, placed at the centre of the
  // screen (a box centres on its owner).
  HWND BoxOwner();
  // A message box (MessageBoxW's style and answer) in front of every window of ours.
  int ShowBox(const std::string& caption, const std::string& text, UINT style);

 private:
  static LRESULT CALLBACK AppProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MessageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnAppMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void RunPosted();
  // The restore action's first step: a minimized application is restored, and a main form
  // whose showing the minimized start held back is shown now.
  void RestoreFromMinimized();
  void ShowAppWindow(int command);
  void CenterAppWindow();

  friend class TimerPeer;
  HINSTANCE instance_;
  HWND appWindow_ = nullptr;
  HWND messageWindow_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  UINT taskbarCreated_ = 0;
  int dpi_ = 96;
  bool minimized_ = false;       // started minimized and not restored since
  FormPeer* heldBack_ = nullptr;  // the main form whose first showing was held back
  bool appShown_ = false;
  int modalDepth_ = 0;
  FormPeer* lastActive_ = nullptr;
  std::vector<FormPeer*> forms_;
  std::vector<TrayPeer*> trays_;
  UINT nextTrayId_ = 1;
  std::map<UINT_PTR, plat::TTimer*> timers_;
  UINT_PTR nextTimerId_ = 1;
};

// The native window of a form's peer (for the boxes' owners and the taskbar rule).
HWND FormWindow(const FormPeer& form);
bool FormWindowVisible(const FormPeer& form);
plat::TForm& FormOf(FormPeer& form);

// Registers the window classes of forms and controls; false when Windows refuses one.
bool RegisterFormClasses(HINSTANCE instance);

// The tray peer's handling of its icon's notification and of a restarted taskbar.
void TrayNotified(TrayPeer& peer, UINT mouseMessage);
void TrayReAdd(TrayPeer& peer);
void TrayLoggingOff(TrayPeer& peer);
UINT TrayId(const TrayPeer& peer);

// A 32-bit top-down DIB section holding the bitmap's pixels; premultiplied for the menus
// (drawn with AlphaBlend), straight for icons. Empty on failure.
OwnedBitmap MakeArgbBitmap(const plat::TBitmap& bitmap, bool premultiplied);
// An icon from an ARGB picture (its alpha is the mask); empty on failure.
OwnedIcon MakeIcon(const plat::TBitmap& bitmap);

// The menu's owner window hands its WM_MEASUREITEM and WM_DRAWITEM here: the popup menu's
// pictures are drawn by the program. True when the message was one of them.
bool MenuPictureMessage(UINT msg, LPARAM lParam);

}  // namespace brellow::win32
