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

// ----- windows ---------------------------------------------------------------------------------
// What answers a window of ours. Every window class of the backend has WindowProcThunk as its
// procedure, and every window is made through Create, which hands this object over in
// CreateWindowExW's last argument; the thunk takes it from there at WM_NCCREATE and keeps it in
// the window's GWLP_USERDATA. Messages that arrive before CreateWindowExW has returned (while the
// handler is still being made) and after the window was let go (OwnedWindow empties the slot
// first) get Windows' defaults.
class WindowHandler {
 public:
  WindowHandler() = default;
  WindowHandler(const WindowHandler&) = delete;
  WindowHandler& operator=(const WindowHandler&) = delete;
  HWND Window() const { return window_.Get(); }
  // The thunk's call: this handler's window got `msg`.
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~WindowHandler() = default;
  // Makes the window; false when Windows refuses it. Called once the handler is whole: from the
  // constructor of its most derived class.
  bool Create(DWORD exStyle, const wchar_t* windowClass, const wchar_t* title, DWORD style,
              const RECT& bounds, HWND parent, HINSTANCE instance);
  // The window goes now, before the rest of its handler.
  void DropWindow() { window_.Reset(); }
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) const {
    return DefWindowProcW(Window(), msg, wParam, lParam);
  }

 private:
  OwnedWindow window_;
};

// The window procedure of every window class of the backend.
LRESULT CALLBACK WindowProcThunk(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// A message that runs one of the program's handlers and was sent by another thread (the shell
// sends its tray notifications, without waiting for them; a close may be sent) is posted to
// `window` again, to run from the message loop: true when it was. The GUI thread answers sent
// messages while it waits for the media engine, and a handler run there would run inside the
// handler whose engine call it waits for. Its sender gets 0, as the handler would answer.
bool LaterIfSent(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// Registers a window class of ours (WindowProcThunk, the arrow cursor); false when refused.
bool RegisterWindowClass(HINSTANCE instance, const wchar_t* name, HBRUSH background,
                         HICON bigIcon = nullptr, HICON smallIcon = nullptr);

class FormPeer;
class TrayPeer;

class Win32Backend final : public plat::IBackend {
 public:
  Win32Backend(HINSTANCE instance, TStartShow show, TIdentity identity,
               MediaEngineFactory engines);
  ~Win32Backend() override;
  // The windows exist; false when Windows refused one.
  bool Ready() const { return AppWindow() && MessageWindow(); }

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
  // The name of the program's window class of this kind: the program's name and the kind
  // ("BrellowForm").
  std::wstring ClassName(const wchar_t* kind) const { return Widen(identity_.Name) + kind; }
  // The application's own window: zero-sized, titled with the application's title; while it is
  // shown the program has its entry in the taskbar. Every form and box is owned by it.
  HWND AppWindow() const { return appWindow_.Window(); }
  // Hidden and never shown: tray notifications, timers, work posted from other threads, and the
  // owner of the popup menu. A top-level window, not a message-only one: only top-level windows
  // hear the shell's "TaskbarCreated" broadcast.
  HWND MessageWindow() const { return messageWindow_.Window(); }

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
  // One of the backend's own two windows, answered by one of its member functions.
  class OwnWindow final : public WindowHandler {
   public:
    using Answer = LRESULT (Win32Backend::*)(UINT, WPARAM, LPARAM);
    OwnWindow(Win32Backend& backend, Answer answer) : backend_(backend), answer_(answer) {}
    using WindowHandler::Create;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
      return (backend_.*answer_)(msg, wParam, lParam);
    }

   private:
    Win32Backend& backend_;
    Answer answer_;
  };

  bool MakeWindows();
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnTrayMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnAppMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void RunPosted();
  // The restore action's first step: a minimized application is restored, and a main form
  // whose showing the minimized start held back is shown now.
  void RestoreFromMinimized();
  void ShowAppWindow(int command);
  void CenterAppWindow();

  friend class TimerPeer;
  HINSTANCE instance_;
  TIdentity identity_;
  MediaEngineFactory engines_;
  // The icons before the windows whose class shows them: the windows go first.
  OwnedIcon bigIcon_;
  OwnedIcon smallIcon_;
  OwnWindow appWindow_{*this, &Win32Backend::OnAppMessage};
  OwnWindow messageWindow_{*this, &Win32Backend::OnMessage};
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

// ----- forms -----------------------------------------------------------------------------------
// A form's borderless popup window, owned by the application's window; its controls' windows are
// its children (Win32Forms.cpp).
class FormPeer final : public plat::IFormPeer, public WindowHandler {
 public:
  FormPeer(Win32Backend& backend, plat::TForm& form);
  ~FormPeer() override;

  void SetGeometry(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void BringToFront() override;
  std::unique_ptr<plat::IControlPeer> CreateImage(plat::TImage& image) override;
  std::unique_ptr<plat::IControlPeer> CreateButton(plat::TSpeedButton& button) override;
  std::unique_ptr<plat::IPanelPeer> CreatePanel(plat::TPanel& panel) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  bool Visible() const { return IsWindowVisible(Window()) != 0; }
  plat::TForm& Form() const { return form_; }
  Win32Backend& Backend() const { return backend_; }
  // Panels fill the form: they follow its size.
  void AddPanel(plat::IPanelPeer* panel) { panels_.push_back(panel); }
  void RemovePanel(plat::IPanelPeer* panel);

 private:
  Win32Backend& backend_;
  plat::TForm& form_;
  std::vector<plat::IPanelPeer*> panels_;
};

// Registers the window classes of forms and controls; false when Windows refuses one.
bool RegisterFormClasses(const Win32Backend& backend);

// ----- tray icons --------------------------------------------------------------------------------
// One icon in the notification area, on the backend's message window (Win32Tray.cpp).
class TrayPeer final : public plat::ITrayIconPeer {
 public:
  TrayPeer(Win32Backend& backend, plat::TTrayIcon& icon);
  ~TrayPeer() override;
  bool Show() override;
  void Remove() override;

  // The shell's notification for this icon: the mouse message as it came.
  void Notified(UINT mouseMessage);
  // The taskbar came back (Explorer restarted): it holds none of our icons now.
  void ReAdd();
  // The session ends: the icon leaves the notification area now.
  void LoggingOff();
  UINT Id() const { return id_; }

 private:
  NOTIFYICONDATAW Data() const;
  OwnedIcon MakePicture() const;

  Win32Backend& backend_;
  plat::TTrayIcon& icon_;
  UINT id_;
  OwnedIcon picture_;
  bool shown_ = false;
};

// ----- pictures ----------------------------------------------------------------------------------
// A 32-bit top-down DIB section holding the bitmap's pixels; premultiplied for the menus
// (drawn with AlphaBlend), straight for icons. Empty on failure.
OwnedBitmap MakeArgbBitmap(const plat::TBitmap& bitmap, bool premultiplied);
// An icon from an ARGB picture (its alpha is the mask); empty on failure.
OwnedIcon MakeIcon(const plat::TBitmap& bitmap);

// The menu's owner window hands its WM_MEASUREITEM and WM_DRAWITEM here: the popup menu's
// pictures are drawn by the program. True when the message was one of them.
bool MenuPictureMessage(UINT msg, LPARAM lParam);

}  // namespace brellow::win32
