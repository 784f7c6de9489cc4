#include "platform/win32/MciWindows.h"


#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/win32/Win32Handles.h"

namespace brellow::win32 {

namespace {

// The engine's own class, private to the process: the program's name is not the medium's to
// know (the backend's classes carry it, from the program's identity).
constexpr wchar_t HostClass[] = L"MciVideoHost";

HWND AsWindow(std::uintptr_t handle) {
  return reinterpret_cast<HWND>(handle);
}

// The display's thread handles these as its own (the full-screen panel leaves full-screen mode
// on a press; Alt+F4 closes its form).
bool PassedToDisplay(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (PassedToDisplay(msg)) {
    // The host lies at the display's origin, so a point in its client area is the same point
    // in the display's.
    if (HWND display = GetParent(hwnd)) PostMessageW(display, msg, wParam, lParam);
    return 0;
  }
  switch (msg) {
    case WM_MOUSEACTIVATE:
      // Activating the display's form would be done by sending to its thread.
      return MA_NOACTIVATE;
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
      return TRUE;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_APPCOMMAND:
    case WM_PARENTNOTIFY:
      return 0;  // the default would pass them up to the display's thread
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Enumeration callbacks take the system's calling convention (stdcall on 32-bit Windows), which
// a lambda cannot be given.
BOOL CALLBACK CollectWindow(HWND window, LPARAM found) {
  reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

BOOL CALLBACK HideWindow(HWND window, LPARAM) {
  // A picture's window answers on its own thread, which runs a message loop.
  ShowWindow(window, SW_HIDE);
  return TRUE;
}

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&HostProc), &module);
  return module;
}

void RegisterHostClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &HostProc;
    c.hInstance = ThisModule();
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    // The panel's own colour wherever the picture does not reach.
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = HostClass;
    RegisterClassExW(&c);  // a failure shows when the window is made
  });
}

// From now until `until`, in whole milliseconds (rounded up), for the system's waits.
DWORD MillisecondsUntil(plat::EngineClock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - plat::EngineClock::now());
  return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(
      left.count(), 0, std::chrono::milliseconds(std::chrono::hours(1)).count()));
}

OwnedHandle MakeEvent() {
  OwnedHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!event) throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
  return event;
}

// Waits on an event that the owner's thread sets, and on the thread's message queue.
class MessageSleep final : public plat::IEngineSleep {
 public:
  MessageSleep() : event_(MakeEvent()) {}
  MessageSleep(const MessageSleep&) = delete;
  MessageSleep& operator=(const MessageSleep&) = delete;

  void Signal() override { SetEvent(event_.Get()); }

  void Sleep(plat::EngineClock::time_point until) override {
    // What came before this wait: MsgWaitForMultipleObjects wakes only for what is new.
    PumpMessages();
    const HANDLE event = event_.Get();
    if (MsgWaitForMultipleObjectsEx(1, &event, MillisecondsUntil(until), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 1)
      PumpMessages();
  }

 private:
  OwnedHandle event_;
};

// Runs what other threads have sent to this thread's windows and leaves everything else (posted
// messages, input, timers) queued: a peek for sent messages only, removing nothing.
void AnswerSentMessages() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Waits on an event that the engine thread sets, and for messages sent to this thread.
class SentMessageWait final : public plat::IOwnerWait {
 public:
  SentMessageWait() : event_(MakeEvent()) {}
  SentMessageWait(const SentMessageWait&) = delete;
  SentMessageWait& operator=(const SentMessageWait&) = delete;

  void Signal() override { SetEvent(event_.Get()); }

  void Wait(plat::EngineClock::time_point until) override {
    // A message sent before this wait began is answered first: the wait below counts only
    // what is still queued, and answering it may be what the engine thread needs to go on.
    AnswerSentMessages();
    const HANDLE event = event_.Get();
    if (MsgWaitForMultipleObjectsEx(1, &event, MillisecondsUntil(until), QS_SENDMESSAGE,
                                    MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 1)
      AnswerSentMessages();
  }

 private:
  OwnedHandle event_;
};

}  // namespace

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void HidePictureWindows(std::uintptr_t host) {
  std::vector<HWND> holders;
  if (host) holders.push_back(AsWindow(host));
  EnumThreadWindows(GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&holders));
  for (HWND holder : holders) EnumChildWindows(holder, &HideWindow, 0);
}

std::unique_ptr<plat::IEngineSleep> CreateMessageSleep() {
  return std::make_unique<MessageSleep>();
}

std::unique_ptr<plat::IOwnerWait> CreateSentMessageWait() {
  return std::make_unique<SentMessageWait>();
}

VideoHost::VideoHost(std::uintptr_t display) : display_(display) {
  RegisterHostClass();
  RECT area{};
  GetClientRect(AsWindow(display), &area);
  // No parent notification: it would be sent to the display's thread.
  HWND window = CreateWindowExW(WS_EX_NOPARENTNOTIFY, HostClass, L"",
                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                                area.right, area.bottom, AsWindow(display), nullptr, ThisModule(),
                                nullptr);
  if (!window) throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
  window_ = reinterpret_cast<std::uintptr_t>(window);
}

VideoHost::~VideoHost() {
  OwnedWindow(AsWindow(window_)).Reset();
  PumpMessages();
}

void VideoHost::Fit() {
  RECT area{};
  if (!GetClientRect(AsWindow(display_), &area)) return;
  SetWindowPos(AsWindow(window_), nullptr, 0, 0, area.right, area.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace brellow::win32
