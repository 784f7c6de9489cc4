// The backend object: the application's window and the hidden message window, the message loop,
// timers, work posted from other threads, the screen, and the taskbar entry.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {
namespace {

// The kinds of the backend's own windows; their classes carry the program's name before them
// (Win32Backend::ClassName).
constexpr wchar_t AppKind[] = L"Application";
constexpr wchar_t MessageKind[] = L"Messages";

// Work posted from other threads, run on the GUI thread. The window is set while the backend
// lives; posting after it has gone drops the work.
std::mutex postedLock;
std::deque<std::function<void()>> posted;
HWND postedWindow = nullptr;

// The DPI the program's windows are drawn at: the system's, which is the primary monitor's,
// where the program places its windows.
int PrimaryDpi() {
  const UINT dpi = GetDpiForSystem();
  return dpi > 0 ? static_cast<int>(dpi) : 96;
}

bool IsMinimizedShow(WORD show) {
  return show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE ||
         show == SW_FORCEMINIMIZE;
}

}  // namespace

TStartShow StartShowOfThisProcess() {
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  if ((info.dwFlags & STARTF_USESHOWWINDOW) && IsMinimizedShow(info.wShowWindow))
    return TStartShow::Minimized;
  return TStartShow::Normal;
}

void PostToGuiThread(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(postedLock);
  if (!postedWindow) return;
  const bool wake = posted.empty();
  posted.push_back(std::move(work));
  // One wake-up for a batch: the GUI thread drains the whole queue when it comes.
  if (wake) PostMessageW(postedWindow, WM_BRELLOW_RUN, 0, 0);
}

std::unique_ptr<plat::IBackend> CreateWin32Backend(TStartShow show, const TIdentity& identity,
                                                   MediaEngineFactory engines) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  auto backend = std::make_unique<Win32Backend>(instance, show, identity, std::move(engines));
  if (!backend->Ready()) {
    std::fprintf(stderr, "%s: Windows refused the program's windows (error %lu)\n",
                 identity.Name.c_str(), GetLastError());
    return nullptr;
  }
  return backend;
}

// ----- windows ---------------------------------------------------------------------------------
LRESULT CALLBACK WindowProcThunk(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* handler = reinterpret_cast<WindowHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Until CreateWindowExW has returned, the handler does not know its window yet.
  if (handler && handler->Window() == window) return handler->OnMessage(msg, wParam, lParam);
  return DefWindowProcW(window, msg, wParam, lParam);
}

bool LaterIfSent(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) == 0) return false;
  // A queue too full to take it: answered now rather than lost.
  return PostMessageW(window, msg, wParam, lParam) != 0;
}

bool WindowHandler::Create(DWORD exStyle, const wchar_t* windowClass, const wchar_t* title,
                           DWORD style, const RECT& bounds, HWND parent, HINSTANCE instance) {
  window_.Reset(CreateWindowExW(exStyle, windowClass, title, style, bounds.left, bounds.top,
                                bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                                nullptr, instance, this));
  return static_cast<bool>(window_);
}

bool RegisterWindowClass(HINSTANCE instance, const wchar_t* name, HBRUSH background,
                         HICON bigIcon, HICON smallIcon) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = &WindowProcThunk;
  c.hInstance = instance;
  c.hIcon = bigIcon;
  c.hIconSm = smallIcon;
  c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  c.hbrBackground = background;
  c.lpszClassName = name;
  return RegisterClassExW(&c) != 0;
}

// ----- the backend object ----------------------------------------------------------------------
Win32Backend::Win32Backend(HINSTANCE instance, TStartShow show, TIdentity identity,
                           MediaEngineFactory engines)
    : instance_(instance),
      identity_(std::move(identity)),
      engines_(std::move(engines)),
      dpi_(PrimaryDpi()),
      minimized_(show == TStartShow::Minimized) {
  if (!MakeWindows()) return;
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  {
    std::lock_guard<std::mutex> hold(postedLock);
    postedWindow = MessageWindow();
  }
  // Started minimized: the program is there as a minimized taskbar entry from the start, as an
  // application that was asked for a minimized window is.
  if (minimized_) ShowAppWindow(SW_SHOWMINNOACTIVE);
}

bool Win32Backend::MakeWindows() {
  // The program's icon (resource 1), for the taskbar entry and Alt+Tab.
  const auto icon = [this](int width, int height) {
    return OwnedIcon(static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   width, height, LR_DEFAULTCOLOR)));
  };
  bigIcon_ = icon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  smallIcon_ = icon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  const std::wstring appClass = ClassName(AppKind);
  const std::wstring messageClass = ClassName(MessageKind);
  if (!RegisterWindowClass(instance_, appClass.c_str(), nullptr, bigIcon_.Get(),
                           smallIcon_.Get()) ||
      !RegisterWindowClass(instance_, messageClass.c_str(), nullptr) || !RegisterFormClasses(*this))
    return false;
  // Zero-sized: only its taskbar entry is ever seen. A caption and a system menu give that
  // entry its title and its minimize and restore commands.
  const RECT none{0, 0, 0, 0};
  return appWindow_.Create(0, appClass.c_str(), L"",
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, none, nullptr,
                           instance_) &&
         messageWindow_.Create(WS_EX_TOOLWINDOW, messageClass.c_str(), L"", WS_POPUP, none,
                               nullptr, instance_);
}

Win32Backend::~Win32Backend() {
  {
    std::lock_guard<std::mutex> hold(postedLock);
    postedWindow = nullptr;
    posted.clear();
  }
  for (const auto& [id, timer] : timers_) KillTimer(MessageWindow(), id);
}

LRESULT Win32Backend::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER: {
      const auto it = timers_.find(wParam);
      if (it != timers_.end()) it->second->Tick();
      return 0;
    }
    case WM_BRELLOW_RUN:
      RunPosted();
      return 0;
    case WM_BRELLOW_TRAY:
      return OnTrayMessage(wParam, lParam);
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      if (MenuPictureMessage(msg, lParam)) return TRUE;
      break;
    case WM_CLOSE:
      // Asked to close (taskkill without /f closes each top-level window): this window must not
      // go, or the icons would stop answering. The main form's own close ends the run.
      return 0;
    case WM_ENDSESSION:
      // The session ends and the process with it, without the loop returning: the icons leave
      // the notification area now. Nothing objects to the end (WM_QUERYENDSESSION is left to
      // the default, which agrees).
      if (wParam) {
        const std::vector<TrayPeer*> trays = trays_;
        for (TrayPeer* peer : trays) peer->LoggingOff();
      }
      return 0;
    default:
      break;
  }
  if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
    // Explorer started again (or for the first time after us): it knows none of our icons.
    const std::vector<TrayPeer*> trays = trays_;
    for (TrayPeer* peer : trays) peer->ReAdd();
    return 0;
  }
  return DefWindowProcW(MessageWindow(), msg, wParam, lParam);
}

// The classic callback: wParam is the icon's id, lParam the mouse message as it came.
LRESULT Win32Backend::OnTrayMessage(WPARAM wParam, LPARAM lParam) {
  if (LaterIfSent(MessageWindow(), WM_BRELLOW_TRAY, wParam, lParam)) return 0;
  for (TrayPeer* peer : trays_) {
    if (peer->Id() == static_cast<UINT>(wParam)) {
      peer->Notified(static_cast<UINT>(LOWORD(lParam)));
      break;
    }
  }
  return 0;
}

LRESULT Win32Backend::OnAppMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SYSCOMMAND:
      if (((wParam & 0xFFF0) == SC_RESTORE || (wParam & 0xFFF0) == SC_CLOSE) &&
          LaterIfSent(AppWindow(), msg, wParam, lParam))
        return 0;
      // Restoring through the taskbar entry is the same restore a tray icon's release does.
      if ((wParam & 0xFFF0) == SC_RESTORE && minimized_) {
        plat::DispatchThrough(Program(), [this] { RestoreFromMinimized(); });
        return 0;
      }
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Closing the taskbar entry is closing the program's main window.
        if (plat::IProgram* program = Program()) {
          if (plat::TForm* main = program->MainForm()) program->CloseRequested(*main);
        }
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // Activating the taskbar entry activates the program's window the user worked in last.
      for (FormPeer* form : forms_) {
        if (form == lastActive_ && form->Visible()) {
          SetFocus(form->Window());
          return 0;
        }
      }
      return 0;
    case WM_CLOSE:
      return 0;  // only SC_CLOSE above ends the run; never destroy this window behind our back
    default:
      break;
  }
  return DefWindowProcW(AppWindow(), msg, wParam, lParam);
}

void Win32Backend::RunPosted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> hold(postedLock);
      if (posted.empty()) return;
      work = std::move(posted.front());
      posted.pop_front();
    }
    work();
  }
}

// ----- timers ----------------------------------------------------------------------------------
class TimerPeer final : public plat::ITimerPeer {
 public:
  TimerPeer(Win32Backend& backend, plat::TTimer& timer)
      : backend_(backend), id_(backend.nextTimerId_++) {
    backend_.timers_[id_] = &timer;
  }
  ~TimerPeer() override {
    KillTimer(backend_.MessageWindow(), id_);
    backend_.timers_.erase(id_);
  }
  // SetTimer on a running id starts its interval again, which is what a change means here. An
  // interval of 0 never fires (Windows would make it the shortest interval it has).
  void Update(bool enabled, unsigned interval) override {
    if (enabled && interval > 0) {
      SetTimer(backend_.MessageWindow(), id_, interval, nullptr);
    } else {
      KillTimer(backend_.MessageWindow(), id_);
    }
  }

 private:
  Win32Backend& backend_;
  UINT_PTR id_;
};

std::unique_ptr<plat::ITimerPeer> Win32Backend::CreateTimer(plat::TTimer& timer) {
  return std::make_unique<TimerPeer>(*this, timer);
}

std::unique_ptr<plat::IMediaEngine> Win32Backend::CreateMediaEngine() {
  return engines_ ? engines_() : nullptr;
}

std::unique_ptr<plat::IRemotePeer> Win32Backend::CreateRemoteControl(plat::TRemoteControl&) {
  return nullptr;  // no remote control of the player on Windows
}

// ----- the screen and the cursor ---------------------------------------------------------------
int Win32Backend::ScreenWidth() {
  return ToLogical(GetSystemMetrics(SM_CXSCREEN));
}

int Win32Backend::ScreenHeight() {
  return ToLogical(GetSystemMetrics(SM_CYSCREEN));
}

plat::TPoint Win32Backend::CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return {ToLogical(p.x), ToLogical(p.y)};
}

int Win32Backend::SmallIconSize() const {
  const int size = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi_));
  return size > 0 ? size : 16;
}

// ----- the message loop ------------------------------------------------------------------------
void Win32Backend::RunLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The quit message ends the innermost modal loop first (a box or dialog open at the time closes
// as cancelled and posts it again), then RunLoop.
void Win32Backend::Quit() {
  PostQuitMessage(0);
}

// ----- the application's window and the taskbar -------------------------------------------------
void Win32Backend::CenterAppWindow() {
  SetWindowPos(AppWindow(), nullptr, GetSystemMetrics(SM_CXSCREEN) / 2,
               GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

void Win32Backend::ShowAppWindow(int command) {
  // The title is the application's, read when the entry appears (it is set after the backend is
  // made).
  if (const plat::IProgram* program = Program())
    SetWindowTextW(AppWindow(), Widen(program->Title()).c_str());
  CenterAppWindow();
  ShowWindow(AppWindow(), command);
  appShown_ = command != SW_HIDE;
}

void Win32Backend::ApplyTaskbarRule() {
  if (!AppWindow()) return;
  // A minimized application keeps its (minimized) entry until it is restored.
  if (minimized_) return;
  bool anyVisible = modalDepth_ > 0;
  for (FormPeer* form : forms_) anyVisible = anyVisible || form->Visible();
  if (anyVisible == appShown_) return;
  ShowAppWindow(anyVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

bool Win32Backend::HoldBackShow(FormPeer& form) {
  if (!minimized_) return false;
  const plat::IProgram* program = Program();
  const bool isMain = program && program->MainForm() == &form.Form();
  if (isMain && !heldBack_) {
    heldBack_ = &form;
    // The minimized entry was made before the program was attached.
    SetWindowTextW(AppWindow(), Widen(program->Title()).c_str());
    return true;
  }
  if (&form == heldBack_) return true;  // still held: the restore shows it
  // Another window shown while minimized (the video window, About from the menu): the
  // application is restored first, as its windows cannot show while it is minimized.
  minimized_ = false;
  heldBack_ = nullptr;
  ShowAppWindow(SW_RESTORE);
  return false;
}

void Win32Backend::RestoreFromMinimized() {
  if (!minimized_) return;
  minimized_ = false;
  ShowAppWindow(SW_RESTORE);
  FormPeer* held = heldBack_;
  heldBack_ = nullptr;
  // The main form never showed: it comes up now, through its model, so that the model and the
  // screen agree (hiding it later hides it). After the splash that is the About window.
  if (held) held->Form().Show();
}

void Win32Backend::FormGone(FormPeer* form) {
  std::erase(forms_, form);
  if (lastActive_ == form) lastActive_ = nullptr;
  if (heldBack_ == form) heldBack_ = nullptr;
  ApplyTaskbarRule();
}

// The restore action of a tray icon's left release.
void Win32Backend::ActivateApplication() {
  RestoreFromMinimized();
  // The application's window comes up in its restored state, giving the program its taskbar
  // entry until a window of the program is next shown or hidden.
  ShowAppWindow(SW_SHOWNOACTIVATE);
  HWND target = AppWindow();
  for (FormPeer* form : forms_) {
    if (form == lastActive_ && form->Visible()) target = form->Window();
  }
  if (target == AppWindow()) {
    for (FormPeer* form : forms_) {
      if (form->Visible()) target = form->Window();
    }
  }
  SetForegroundWindow(target);
}

Win32Backend::ModalScope::ModalScope(Win32Backend& backend) : backend_(backend) {
  ++backend_.modalDepth_;
  backend_.ApplyTaskbarRule();
}

Win32Backend::ModalScope::~ModalScope() {
  --backend_.modalDepth_;
  backend_.ApplyTaskbarRule();
}

HWND Win32Backend::BoxOwner() {
  CenterAppWindow();
  return AppWindow();
}

}  // namespace brellow::win32
