// The threaded engine every backend shares, on a scripted medium: calls reach the medium on its
// own thread, a medium that does not answer is given up at the deadline, a medium that throws
// anything at all is reported as the engine's failure, and what the medium learns between calls
// reaches the owner only through its posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ThreadedEngine.h"

namespace brellow::plat {
namespace {

using namespace std::chrono_literals;

// Shared by a test and every medium its engine makes, on whatever thread they run or were given
// up on. A call named in `hang` blocks until Release(); one named in `throws` throws that.
// Tests change it only while no call is running (between the engine's calls).
struct Script {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> hang;
  std::map<std::string, std::function<void()>> throws;  // once each, unless in keepThrowing
  std::set<std::string> keepThrowing;
  std::chrono::milliseconds slow{0};  // every call takes this long
  bool released = false;
  int made = 0;
  int gone = 0;  // media destroyed
  std::vector<std::string> calls;
  std::set<std::thread::id> threads;
  std::vector<MediumWake> wakes;  // of each medium made, in order
  bool endNotice = false;         // posted "from another thread": the medium reached its end
  EngineClock::time_point openUntil;
  // How long a stopped medium waits before it wants to rest; none: it never does.
  std::optional<std::chrono::milliseconds> restAfter;

  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  // Waits (a while, not for ever) until every medium made is gone, abandoned ones included.
  bool AllGone() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [this] { return gone == made; });
  }
};

class ScriptedMedium final : public IMedium {
 public:
  ScriptedMedium(std::shared_ptr<Script> script, MediumWake wake) : script_(std::move(script)) {
    std::lock_guard lock(script_->mutex);
    ++script_->made;
    script_->wakes.push_back(std::move(wake));
  }
  ~ScriptedMedium() override {
    std::lock_guard lock(script_->mutex);
    ++script_->gone;
    script_->changed.notify_all();
  }

  void Open(const std::string& path, std::uintptr_t, EngineClock::time_point until) override {
    Enter("Open");
    {
      std::lock_guard lock(script_->mutex);
      script_->openUntil = until;
    }
    if (path == "never-ready") {
      std::this_thread::sleep_until(until);  // gives up where it was told to
      throw EMCIDeviceError("The medium never got ready");
    }
    if (path == "damaged") throw EMCIDeviceError("The file is damaged");
    report_ = {.open = true, .mode = TMPModes::mpStopped, .position = 0, .length = 5000};
    StartWaitingToRest();
  }
  void Close() override {
    Enter("Close");
    report_ = {};
  }
  void Play() override {
    Enter("Play");
    report_.mode = TMPModes::mpPlaying;
  }
  void Pause() override { Enter("Pause"); }
  void Resume() override { Enter("Resume"); }
  void Stop() override {
    Enter("Stop");
    report_.mode = TMPModes::mpStopped;
    StartWaitingToRest();
  }
  void Seek(std::int64_t ms) override {
    Enter("Seek");
    report_.position = ms;
  }
  void SetWindow(std::uintptr_t) override { Enter("SetWindow"); }
  void SetRenderRect(int, int, int, int) override { Enter("SetRenderRect"); }
  void TakeNotices() override {
    std::lock_guard lock(script_->mutex);
    if (!std::exchange(script_->endNotice, false) || !report_.open) return;
    report_.position = report_.length;
    report_.mode = TMPModes::mpStopped;
  }
  void Poll(EngineClock::time_point) override {
    Enter("Poll");
    report_.position = std::min(report_.position + 100, report_.length - 1);
  }
  bool Playing() const override { return report_.mode == TMPModes::mpPlaying; }
  MediumReport Report() const override { return report_; }
  EngineClock::time_point RestAt() const override { return restAt_; }
  void Rest() override {
    Enter("Rest");
    restAt_ = EngineClock::time_point::max();
  }

 private:
  void StartWaitingToRest() {
    std::lock_guard lock(script_->mutex);
    restAt_ = script_->restAfter ? EngineClock::now() + *script_->restAfter
                                 : EngineClock::time_point::max();
  }

  // Records the call, then hangs or throws as the script says.
  void Enter(const std::string& call) {
    std::function<void()> raise;
    std::chrono::milliseconds slow{0};
    {
      std::unique_lock lock(script_->mutex);
      script_->calls.push_back(call);
      script_->threads.insert(std::this_thread::get_id());
      if (script_->hang.count(call) != 0)
        script_->changed.wait(lock, [this] { return script_->released; });
      auto found = script_->throws.find(call);
      if (found != script_->throws.end()) {
        raise = found->second;
        if (script_->keepThrowing.count(call) == 0) script_->throws.erase(found);
      }
      slow = script_->slow;
    }
    std::this_thread::sleep_for(slow);
    if (raise) raise();
  }

  std::shared_ptr<Script> script_;
  MediumReport report_;
  EngineClock::time_point restAt_ = EngineClock::time_point::max();
};

// The engine on a scripted medium, with short deadlines; what the engine posts waits in
// `posted` until the test, standing in for the GUI thread, runs it.
class ThreadedEngineTest : public ::testing::Test {
 protected:
  static constexpr EngineDeadlines Short{.open = 2000ms, .call = 750ms, .openMargin = 500ms};

  void SetUp() override { Make(); }
  void TearDown() override {
    script->Release();
    engine.reset();
    EXPECT_TRUE(script->AllGone()) << "a medium was never destroyed";
  }
  void Make() {
    engine = CreateThreadedEngine(
        [script = script](MediumWake wake) -> std::unique_ptr<IMedium> {
          return std::make_unique<ScriptedMedium>(script, std::move(wake));
        },
        [this](std::function<void()> report) {
          std::lock_guard lock(postedMutex);
          posted.push_back(std::move(report));
        },
        Short);
  }
  // Runs what the engine posted, as the GUI thread would, until `done` holds (or a while passes).
  bool RunPostsUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      std::vector<std::function<void()>> now;
      {
        std::lock_guard lock(postedMutex);
        now.swap(posted);
      }
      for (auto& report : now) report();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  int Count(const std::string& call) {
    std::lock_guard lock(script->mutex);
    return static_cast<int>(std::count(script->calls.begin(), script->calls.end(), call));
  }
  void Hang(const std::string& call) {
    std::lock_guard lock(script->mutex);
    script->hang.insert(call);
  }
  void Throw(const std::string& call, std::function<void()> raise) {
    std::lock_guard lock(script->mutex);
    script->throws[call] = std::move(raise);
  }
  void Cure() {
    std::lock_guard lock(script->mutex);
    script->hang.clear();
    script->throws.clear();
    script->keepThrowing.clear();
  }
  void PostEndFromAnotherThread() {
    MediumWake wake;
    {
      std::lock_guard lock(script->mutex);
      script->endNotice = true;
      wake = script->wakes.back();
    }
    std::thread([wake] { wake(); }).join();
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::mutex postedMutex;
  std::vector<std::function<void()>> posted;
  std::unique_ptr<IMediaEngine> engine;
};

TEST_F(ThreadedEngineTest, CallsReachTheMediumOnOneThreadOfItsOwnAndTheGettersAnswerAtOnce) {
  EXPECT_FALSE(engine->IsOpen());
  engine->Open("a.wav", 7);
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(engine->Length(), 5000);
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  engine->Seek(1200);
  EXPECT_EQ(engine->Position(), 1200);
  engine->Play();
  EXPECT_EQ(engine->Mode(), TMPModes::mpPlaying);
  engine->SetWindow(9);
  engine->SetRenderRect(0, 0, 40, 30);
  engine->Close();
  EXPECT_FALSE(engine->IsOpen());

  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->made, 1);
  ASSERT_EQ(script->threads.size(), 1u) << "the medium was driven from more than one thread";
  EXPECT_NE(*script->threads.begin(), std::this_thread::get_id());
}

TEST_F(ThreadedEngineTest, OpenClosesWhatIsOpenFirstAndCommandsWithNothingOpenReachNothing) {
  engine->Play();
  engine->Stop();
  engine->Close();
  EXPECT_EQ(script->made, 0) << "a medium was made before the first Open";
  engine->Open("a.wav", 0);
  engine->Open("b.wav", 0);
  EXPECT_EQ(Count("Close"), 1);
  EXPECT_EQ(Count("Open"), 2);
}

TEST_F(ThreadedEngineTest, TheMediumsOwnErrorCarriesItsTextAndLeavesNothingOpen) {
  engine->Open("a.wav", 0);
  try {
    engine->Open("damaged", 0);
    FAIL() << "no error";
  } catch (const EMCIDeviceError& error) {
    EXPECT_STREQ(error.what(), "The file is damaged");
  }
  EXPECT_FALSE(engine->IsOpen());
}

TEST_F(ThreadedEngineTest, AMediumThatNeverGetsReadyFailsWithItsOwnTextBeforeTheDeadline) {
  const auto called = EngineClock::now();
  try {
    engine->Open("never-ready", 0);
    FAIL() << "no error";
  } catch (const EMCIDeviceError& error) {
    EXPECT_STREQ(error.what(), "The medium never got ready");
  }
  std::lock_guard lock(script->mutex);
  // Told to give up a margin before the owner's deadline, which falls `open` after the call.
  EXPECT_GE(script->openUntil - called, Short.open - Short.openMargin);
  EXPECT_LT(script->openUntil - called, Short.open - Short.openMargin / 2);
  EXPECT_EQ(script->made, 1) << "the medium failed in time, and its thread was kept";
}

// A call into a medium that does not answer: what the owner sees, and that the next Open works.
struct HangCase {
  const char* name;
  const char* call;  // the medium's call that hangs
  std::function<void(IMediaEngine&)> act;
  bool raises;  // Close and the drawing calls raise nothing
};

class ThreadedEngineHang : public ThreadedEngineTest,
                           public ::testing::WithParamInterface<HangCase> {};

TEST_P(ThreadedEngineHang, IsGivenUpAtTheDeadlineAndTheNextOpenStartsAfresh) {
  const HangCase& hang = GetParam();
  if (std::string(hang.call) != "Open") engine->Open("a.wav", 0);
  Hang(hang.call);
  if (hang.raises) {
    try {
      hang.act(*engine);
      FAIL() << "no error";
    } catch (const EMCIDeviceError& error) {
      EXPECT_STREQ(error.what(), UnknownErrorMessage);
    }
  } else {
    EXPECT_NO_THROW(hang.act(*engine));
  }
  EXPECT_FALSE(engine->IsOpen()) << "a medium that did not answer is given up";
  EXPECT_EQ(engine->Position(), 0);

  Cure();
  engine->Open("b.wav", 0);
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(script->made, 2) << "the next Open did not start on a fresh medium";
  script->Release();  // the stuck medium returns now, on its abandoned thread
  ASSERT_TRUE(RunPostsUntil([&] {
    std::lock_guard lock(script->mutex);
    return script->gone == 1;
  }));
  EXPECT_TRUE(engine->IsOpen()) << "the given-up medium still reached the owner";
  EXPECT_EQ(engine->Length(), 5000);
  engine->Play();
  EXPECT_EQ(engine->Mode(), TMPModes::mpPlaying);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ThreadedEngineHang,
    ::testing::Values(HangCase{"Open", "Open", [](IMediaEngine& e) { e.Open("a.wav", 0); }, true},
                      HangCase{"Play", "Play", [](IMediaEngine& e) { e.Play(); }, true},
                      HangCase{"Pause", "Pause", [](IMediaEngine& e) { e.Pause(); }, true},
                      HangCase{"Stop", "Stop", [](IMediaEngine& e) { e.Stop(); }, true},
                      HangCase{"Seek", "Seek", [](IMediaEngine& e) { e.Seek(100); }, true},
                      HangCase{"Close", "Close", [](IMediaEngine& e) { e.Close(); }, false},
                      HangCase{"SetWindow", "SetWindow", [](IMediaEngine& e) { e.SetWindow(3); },
                               false},
                      HangCase{"SetRenderRect", "SetRenderRect",
                               [](IMediaEngine& e) { e.SetRenderRect(0, 0, 1, 1); }, false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ThreadedEngineTest, AnOpenWhoseCloseDoesNotAnswerOpensOnAFreshMedium) {
  engine->Open("a.wav", 0);
  Hang("Close");
  engine->Open("b.wav", 0);
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(script->made, 2);
}

// Whatever a medium throws stays on the engine thread: the call raises the engine's error with
// the failure's text, and the medium is closed.
struct ThrowCase {
  const char* name;
  std::function<void()> raise;
  std::string text;
};

class ThreadedEngineThrow : public ThreadedEngineTest,
                            public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ThreadedEngineThrow, IsReportedAsTheEnginesFailureAndTheMediumIsClosed) {
  const ThrowCase& failure = GetParam();
  engine->Open("a.wav", 0);
  engine->Play();
  Throw("Pause", failure.raise);
  try {
    engine->Pause();
    FAIL() << "no error";
  } catch (const EMCIDeviceError& error) {
    EXPECT_EQ(error.what(), failure.text);
  }
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_EQ(Count("Close"), 1) << "the broken medium was not closed";

  Cure();
  engine->Open("a.wav", 0);
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(script->made, 1) << "a medium that closed cleanly is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ThreadedEngineThrow,
    ::testing::Values(ThrowCase{"BadAlloc", [] { throw std::bad_alloc(); }, "Not enough memory"},
                      ThrowCase{"SystemError",
                                [] {
                                  throw std::system_error(std::make_error_code(std::errc::io_error),
                                                          "read");
                                },
                                std::make_error_code(std::errc::io_error).message()},
                      ThrowCase{"RuntimeError",
                                [] { throw std::runtime_error("decoder state lost"); },
                                "decoder state lost"},
                      ThrowCase{"NotAnException", [] { throw 42; }, UnknownErrorMessage}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ThreadedEngineTest, FailuresOfCloseAndTheDrawingCallsRaiseNothing) {
  engine->Open("a.wav", 0);
  Throw("SetWindow", [] { throw std::bad_alloc(); });
  EXPECT_NO_THROW(engine->SetWindow(4));
  EXPECT_FALSE(engine->IsOpen());

  engine->Open("a.wav", 0);
  Throw("Close", [] { throw std::system_error(std::make_error_code(std::errc::io_error)); });
  EXPECT_NO_THROW(engine->Close());
  EXPECT_FALSE(engine->IsOpen());
}

TEST_F(ThreadedEngineTest, AMediumThatCannotEvenCloseIsReplacedAtTheNextOpen) {
  engine->Open("a.wav", 0);
  Throw("Stop", [] { throw std::bad_alloc(); });
  Throw("Close", [] { throw std::bad_alloc(); });
  script->keepThrowing.insert("Close");
  EXPECT_THROW(engine->Stop(), EMCIDeviceError);
  EXPECT_FALSE(engine->IsOpen());

  Cure();
  engine->Open("a.wav", 0);
  EXPECT_TRUE(engine->IsOpen());
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->made, 2);
  EXPECT_EQ(script->gone, 1) << "the medium that could not close was not destroyed";
}

TEST_F(ThreadedEngineTest, ANoticeFromTheMediumsOwnThreadReachesTheOwnerThroughItsPosts) {
  engine->Open("a.wav", 0);
  engine->Play();
  PostEndFromAnotherThread();
  ASSERT_TRUE(RunPostsUntil([&] { return engine->Mode() == TMPModes::mpStopped; }));
  EXPECT_EQ(engine->Position(), engine->Length()) << "the end reads as position == length";
}

TEST_F(ThreadedEngineTest, APlayingMediumIsPolledAndItsPositionPosted) {
  engine->Open("a.wav", 0);
  engine->Play();
  ASSERT_TRUE(RunPostsUntil([&] { return engine->Position() >= 300; }));
  EXPECT_LT(engine->Position(), engine->Length());
}

// A stopped medium is let rest when it asks, once, with no call from the owner; a playing one
// never is, and what the owner sees does not change.
TEST_F(ThreadedEngineTest, AStoppedMediumRestsWhenItAsksAndAPlayingOneNever) {
  {
    std::lock_guard lock(script->mutex);
    script->restAfter = 100ms;
  }
  engine->Open("a.wav", 0);
  engine->Play();
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(Count("Rest"), 0) << "a playing medium was let rest";

  engine->Stop();
  const MediumReport stopped{.open = true, .mode = TMPModes::mpStopped,
                             .position = engine->Position(), .length = engine->Length()};
  ASSERT_TRUE(RunPostsUntil([&] { return Count("Rest") == 1; })) << "it never rested";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Count("Rest"), 1) << "it was let rest again without stopping anew";
  RunPostsUntil([] { return true; });
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(engine->Mode(), stopped.mode);
  EXPECT_EQ(engine->Position(), stopped.position);

  engine->Play();
  engine->Stop();
  EXPECT_TRUE(RunPostsUntil([&] { return Count("Rest") == 2; })) << "a second stop never rested";
}

TEST_F(ThreadedEngineTest, AFailureBetweenCallsClosesTheMediumAndIsPostedAsNothingOpen) {
  engine->Open("a.wav", 0);
  Throw("Poll", [] { throw std::bad_alloc(); });
  engine->Play();
  ASSERT_TRUE(RunPostsUntil([&] { return !engine->IsOpen(); }));
  EXPECT_EQ(Count("Close"), 1);
  Cure();
  engine->Open("a.wav", 0);
  EXPECT_TRUE(engine->IsOpen());
}

// A sleep of the test's own that records where and how often the engine thread sleeps in it.
struct SleepLog {
  std::mutex mutex;
  int made = 0;
  int gone = 0;
  int sleeps = 0;
  std::set<std::thread::id> threads;
};

class LoggedSleep final : public IEngineSleep {
 public:
  explicit LoggedSleep(std::shared_ptr<SleepLog> log) : log_(std::move(log)) {
    std::lock_guard lock(log_->mutex);
    ++log_->made;
  }
  ~LoggedSleep() override {
    std::lock_guard lock(log_->mutex);
    ++log_->gone;
  }
  void Signal() override {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    wake_.notify_all();
  }
  void Sleep(EngineClock::time_point until) override {
    {
      std::lock_guard lock(log_->mutex);
      ++log_->sleeps;
      log_->threads.insert(std::this_thread::get_id());
    }
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, until, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::shared_ptr<SleepLog> log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool signalled_ = false;
};

// A backend whose system needs its thread awake in a way of its own (answering window messages)
// gives the engine its sleep: the engine thread waits there, and only there, between calls;
// calls and polls go on as with the plain sleep, and each engine thread has a sleep of its own.
TEST_F(ThreadedEngineTest, TheEngineThreadWaitsInTheSleepItIsGiven) {
  auto log = std::make_shared<SleepLog>();
  engine = CreateThreadedEngine(
      [script = script](MediumWake wake) -> std::unique_ptr<IMedium> {
        return std::make_unique<ScriptedMedium>(script, std::move(wake));
      },
      [this](std::function<void()> report) {
        std::lock_guard lock(postedMutex);
        posted.push_back(std::move(report));
      },
      Short, [log] { return std::make_unique<LoggedSleep>(log); });
  engine->Open("a.wav", 0);
  engine->Play();
  ASSERT_TRUE(RunPostsUntil([&] { return engine->Position() >= 300; })) << "polled while playing";
  engine->Stop();
  PostEndFromAnotherThread();  // a wake while it sleeps
  ASSERT_TRUE(RunPostsUntil([&] { return engine->Position() == engine->Length(); }));

  Hang("Stop");  // the thread is given up, and the next Open starts another with its own sleep
  engine->Play();
  EXPECT_THROW(engine->Stop(), EMCIDeviceError);
  Cure();
  script->Release();
  engine->Open("a.wav", 0);
  EXPECT_TRUE(engine->IsOpen());
  engine.reset();
  ASSERT_TRUE(script->AllGone());
  {
    std::lock_guard lock(script->mutex);
    script->wakes.clear();  // each holds its thread's mailbox, and with it the sleep
  }
  // A thread's sleep goes with the thread, a moment after its medium.
  const auto until = std::chrono::steady_clock::now() + 5s;
  auto allSleepsGone = [&] {
    std::lock_guard lock(log->mutex);
    return log->gone == log->made;
  };
  while (!allSleepsGone() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(allSleepsGone()) << "a sleep outlived its thread";

  std::lock_guard lock(log->mutex);
  std::lock_guard scriptLock(script->mutex);
  EXPECT_EQ(log->made, 2) << "one sleep for each engine thread";
  EXPECT_GE(log->sleeps, 3);
  // The last thread may be told to end before it ever waits (Open, then the engine goes), so not
  // every engine thread need have slept; but every sleep was on one of them.
  EXPECT_FALSE(log->threads.empty());
  EXPECT_TRUE(std::includes(script->threads.begin(), script->threads.end(), log->threads.begin(),
                            log->threads.end()))
      << "slept elsewhere than on the engine threads";
}

// An owner's wait of the test's own: records where and how often the owner waits in it, and,
// when told to, returns early every other time (as a wait that answers messages does).
struct WaitLog {
  std::mutex mutex;
  int made = 0;
  int gone = 0;
  int waits = 0;
  bool early = false;
  std::set<std::thread::id> threads;

  int Waits() {
    std::lock_guard lock(mutex);
    return waits;
  }
};

class LoggedWait final : public IOwnerWait {
 public:
  explicit LoggedWait(std::shared_ptr<WaitLog> log) : log_(std::move(log)) {
    std::lock_guard lock(log_->mutex);
    ++log_->made;
  }
  ~LoggedWait() override {
    std::lock_guard lock(log_->mutex);
    ++log_->gone;
  }
  void Signal() override {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    wake_.notify_all();
  }
  void Wait(EngineClock::time_point until) override {
    {
      std::lock_guard lock(log_->mutex);
      ++log_->waits;
      log_->threads.insert(std::this_thread::get_id());
      if (log_->early && log_->waits % 2 == 0) return;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, until, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::shared_ptr<WaitLog> log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool signalled_ = false;
};

// A backend whose GUI thread must go on answering something while it waits (on Windows, what
// other threads send to its windows) gives the engine that wait: the owner waits there, and only
// there, for every call and for an engine thread's end.
class ThreadedEngineOwnerWait : public ThreadedEngineTest {
 protected:
  void SetUp() override {
    engine = CreateThreadedEngine(
        [script = script](MediumWake wake) -> std::unique_ptr<IMedium> {
          return std::make_unique<ScriptedMedium>(script, std::move(wake));
        },
        {}, Short, {}, [log = log] { return std::make_unique<LoggedWait>(log); });
  }
  std::shared_ptr<WaitLog> log = std::make_shared<WaitLog>();
};

TEST_F(ThreadedEngineOwnerWait, EveryCallAndTheThreadsEndAreWaitedForInIt) {
  // Every call takes a while, so the owner cannot find any answered at its first look.
  script->slow = 50ms;
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"Open", [&] { engine->Open("a.wav", 7); }},
      {"Play", [&] { engine->Play(); }},
      {"Pause", [&] { engine->Pause(); }},
      {"Resume", [&] { engine->Resume(); }},
      {"Seek", [&] { engine->Seek(1000); }},
      {"Stop", [&] { engine->Stop(); }},
      {"SetWindow", [&] { engine->SetWindow(9); }},
      {"SetRenderRect", [&] { engine->SetRenderRect(0, 0, 4, 3); }},
      {"Open again (its Close too)", [&] { engine->Open("b.wav", 0); }},
      {"Close", [&] { engine->Close(); }},
  };
  for (const auto& [name, call] : calls) {
    const int before = log->Waits();
    const auto start = EngineClock::now();
    call();
    EXPECT_GE(EngineClock::now() - start, script->slow) << name << " did not wait for the medium";
    EXPECT_GT(log->Waits(), before) << name << " waited elsewhere than in the wait given";
  }

  // The engine's end: its thread closes its medium (slowly) as it ends, and the owner waits.
  const int before = log->Waits();
  engine.reset();
  EXPECT_GT(log->Waits(), before) << "the thread's end was waited for elsewhere";

  std::lock_guard lock(log->mutex);
  EXPECT_EQ(log->threads, std::set<std::thread::id>{std::this_thread::get_id()})
      << "only the owner's thread waits in the owner's wait";
}

// Whatever the wait does short of blocking past `until` (here it also returns early every other
// time), an answer is taken as soon as it is there and a medium that does not answer is still
// given up at the deadline, no earlier; the next Open starts a fresh thread with a wait of its
// own, and each wait goes with its thread.
TEST_F(ThreadedEngineOwnerWait, DeadlinesHoldAndEachThreadHasAWaitOfItsOwn) {
  log->early = true;
  engine->Open("a.wav", 0);
  Hang("Play");
  const auto start = EngineClock::now();
  EXPECT_THROW(engine->Play(), EMCIDeviceError);
  const auto took = EngineClock::now() - start;
  EXPECT_GE(took, Short.call) << "given up before its deadline";
  EXPECT_LT(took, Short.call + 500ms) << "given up long after its deadline";
  EXPECT_FALSE(engine->IsOpen());

  Cure();
  script->Release();
  engine->Open("b.wav", 0);
  EXPECT_TRUE(engine->IsOpen());
  engine.reset();
  ASSERT_TRUE(script->AllGone());
  {
    std::lock_guard lock(script->mutex);
    script->wakes.clear();  // each holds its thread's mailbox, and with it the wait
  }
  const auto until = std::chrono::steady_clock::now() + 5s;
  auto allWaitsGone = [&] {
    std::lock_guard lock(log->mutex);
    return log->gone == log->made;
  };
  while (!allWaitsGone() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(allWaitsGone()) << "a wait outlived its thread";
  std::lock_guard lock(log->mutex);
  EXPECT_EQ(log->made, 2) << "one wait for each engine thread";
}

TEST(ThreadedEngineFactory, AFactoryWithoutAMediumFailsEachOpenAndNothingEscapes) {
  auto engine = CreateThreadedEngine([](MediumWake) { return std::unique_ptr<IMedium>(); });
  for (int i = 0; i < 2; ++i) {
    try {
      engine->Open("a.wav", 0);
      FAIL() << "no error";
    } catch (const EMCIDeviceError& error) {
      EXPECT_STREQ(error.what(), NoEngineMessage);
    }
  }
  auto throwing =
      CreateThreadedEngine([](MediumWake) -> std::unique_ptr<IMedium> { throw std::bad_alloc(); });
  EXPECT_THROW(throwing->Open("a.wav", 0), EMCIDeviceError);
  EXPECT_FALSE(throwing->IsOpen());
}

}  // namespace
}  // namespace brellow::plat
