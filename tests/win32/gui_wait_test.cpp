// The GUI thread's wait for the media engine, on Windows: while a call runs on the engine thread,
// the GUI thread answers what other threads send to its windows (a device that activates a
// window as it closes sends to the foreground window, the GUI thread's), leaves posted messages
// for its message loop, and runs no handler of the program inside the call, not even for a
// tray notification the shell sends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Application.h"
#include "platform/ThreadedEngine.h"
#include "platform/win32/MciWindows.h"
#include "platform/win32/Win32BackendImpl.h"
#include "platform/win32/Win32Handles.h"

namespace brellow::win32 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr UINT Asked = WM_APP + 10;   // sent by the engine thread; answered with 42
constexpr UINT Posted = WM_APP + 11;  // posted by the engine thread

// A window of the GUI (test) thread that counts what reaches it.
struct Seen {
  int asked = 0;
  int posted = 0;
};
Seen seen;

LRESULT CALLBACK CountingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == Asked) {
    ++seen.asked;
    return 42;
  }
  if (msg == Posted) {
    ++seen.posted;
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

OwnedWindow MakeCountingWindow() {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = &CountingProc;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"WaitTestCounting";
  RegisterClassExW(&c);
  return OwnedWindow(CreateWindowExW(0, L"WaitTestCounting", L"", WS_POPUP, 0, 0, 10, 10,
                                     nullptr, nullptr, c.hInstance, nullptr));
}

// What the medium's Play does on the engine thread, as a video device's close does to the
// foreground window: it sends to a window of the GUI thread and waits for the answer.
using OnPlay = std::function<void()>;

class TalkingMedium final : public plat::PlayheadMedium {
 public:
  explicit TalkingMedium(OnPlay onPlay) : onPlay_(std::move(onPlay)) {}
  void Open(const std::string&, std::uintptr_t, plat::EngineClock::time_point) override {
    playhead_.Open(1000, false);
  }
  void Close() override { playhead_.Close(); }
  void Play() override {
    onPlay_();
    playhead_.Enter(plat::TMPModes::mpPlaying, plat::EngineClock::now());
  }
  void Pause() override {}
  void Resume() override {}
  void Stop() override {}
  void Seek(std::int64_t) override {}
  void SetWindow(std::uintptr_t) override {}
  void SetRenderRect(int, int, int, int) override {}
  void TakeNotices() override {}
  void Poll(plat::EngineClock::time_point) override {}

 private:
  OnPlay onPlay_;
};

std::unique_ptr<plat::IMediaEngine> MakeEngine(OnPlay onPlay, plat::OwnerWaitFactory wait) {
  return plat::CreateThreadedEngine(
      [onPlay](plat::MediumWake) -> std::unique_ptr<plat::IMedium> {
        return std::make_unique<TalkingMedium>(onPlay);
      },
      {}, plat::EngineDeadlines{}, {}, std::move(wait));
}

void PumpAll() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The same call with the plain wait and with the wait the MCI engine gives: only the latter
// answers the engine thread before the call's deadline. Neither runs a posted message inside it.
struct WaitCase {
  const char* name;
  plat::OwnerWaitFactory wait;
  bool answers;
};

class GuiWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(GuiWait, AnswersSentMessagesOnlyWhileACallRuns) {
  const WaitCase& c = GetParam();
  seen = {};
  const OwnedWindow window = MakeCountingWindow();
  ASSERT_TRUE(window);
  const HWND target = window.Get();
  DWORD_PTR answer = 0;
  bool answered = false;
  auto engine = MakeEngine(
      [&] {
        PostMessageW(target, Posted, 0, 0);
        // Shorter than the call's deadline, so the call itself never fails.
        answered = SendMessageTimeoutW(target, Asked, 0, 0, SMTO_NORMAL, 1000, &answer) != 0;
      },
      c.wait);
  engine->Open("a.wav", 0);
  const auto start = Clock::now();
  engine->Play();
  const auto took = Clock::now() - start;

  EXPECT_EQ(answered, c.answers);
  EXPECT_EQ(seen.asked, c.answers ? 1 : 0);
  if (c.answers) {
    EXPECT_EQ(answer, 42u);
    EXPECT_LT(took, 500ms) << "the engine thread waited for the GUI thread";
  }
  EXPECT_EQ(seen.posted, 0) << "a posted message ran inside the call";
  PumpAll();
  EXPECT_EQ(seen.posted, 1) << "the posted message is left for the message loop";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, GuiWait,
    ::testing::Values(WaitCase{"Plain", {}, false},
                      WaitCase{"SentMessages", &CreateSentMessageWait, true}),
    [](const auto& param) { return std::string(param.param.name); });

// The shell sends a tray notification without waiting for it. Arriving while the GUI thread
// waits for an engine call, its handler runs after the call, from the message loop.
TEST(GuiWaitTray, ANotificationSentDuringACallRunsItsHandlerAfterIt) {
  Win32Backend backend(GetModuleHandleW(nullptr), TStartShow::Normal,
                       TIdentity{"Wait Test", "WaitTest", "waittest", "waittest", "WaitTest"},
                       nullptr);
  ASSERT_TRUE(backend.Ready());
  plat::TApplication app(backend, "Wait Test");
  plat::TForm& form = app.CreateForm<plat::TForm>();
  plat::TTrayIcon icon(form);  // the first icon: id 1 with the shell
  bool inCall = false;
  int ran = 0;
  int ranInCall = 0;
  icon.OnRestore = [&](plat::TObject*) {
    ++ran;
    if (inCall) ++ranInCall;
  };
  const HWND messages = backend.MessageWindow();
  auto engine = MakeEngine(
      [messages] {
        std::thread([messages] {
          SendNotifyMessageW(messages, WM_BRELLOW_TRAY, 1, WM_LBUTTONUP);
        }).join();
        // Long enough for the GUI thread to look at its queue while the call runs.
        std::this_thread::sleep_for(300ms);
      },
      &CreateSentMessageWait);
  engine->Open("a.wav", 0);
  inCall = true;
  engine->Play();
  inCall = false;
  EXPECT_EQ(ranInCall, 0) << "the tray's handler ran inside the engine call";
  const auto until = Clock::now() + 2s;
  while (ran == 0 && Clock::now() < until) {
    PumpAll();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(ran, 1) << "the notification was lost";
}

}  // namespace
}  // namespace brellow::win32
