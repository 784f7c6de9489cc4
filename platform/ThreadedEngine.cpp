// The engine the program talks to. It never calls the medium itself: every call goes to the
// engine thread and is waited for with a deadline, and every getter answers from the last report.
#include "platform/ThreadedEngine.h"

#include <mutex>

#include "platform/Diagnostics.h"
#include "platform/EngineThread.h"

namespace brellow::plat {

namespace {

// What the owner answers from. Reports in flight hold it too, so it may outlive its engine.
class ReportInbox {
 public:
  // Keeps `report` when it comes from the current engine thread and is newer than what is held.
  void Take(std::uint64_t thread, std::uint64_t order, const MediumReport& report) {
    std::lock_guard lock(mutex_);
    if (thread != thread_ || order <= order_) return;
    order_ = order;
    report_ = report;
  }
  // Nothing open; from now on only the reports of `thread` count.
  void Reset(std::uint64_t thread) {
    std::lock_guard lock(mutex_);
    thread_ = thread;
    order_ = 0;
    report_ = MediumReport{};
  }
  MediumReport Current() const {
    std::lock_guard lock(mutex_);
    return report_;
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t thread_ = 0;
  std::uint64_t order_ = 0;
  MediumReport report_;
};

class ThreadedEngine final : public IMediaEngine {
 public:
  ThreadedEngine(MediumFactory make, PostToOwner post, EngineDeadlines deadlines,
                 EngineSleepFactory sleep, OwnerWaitFactory wait)
      : make_(std::move(make)),
        post_(std::move(post)),
        deadlines_(deadlines),
        sleep_(std::move(sleep)),
        wait_(std::move(wait)) {}
  ~ThreadedEngine() override {
    Close();
    thread_.reset();  // ends the engine thread, or leaves it to end on its own
  }
  ThreadedEngine(const ThreadedEngine&) = delete;
  ThreadedEngine& operator=(const ThreadedEngine&) = delete;

  void Open(const std::string& path, std::uintptr_t window) override {
    const auto until = EngineClock::now() + deadlines_.open;
    Close();  // within its own, shorter deadline
    const auto giveUpAt = until - deadlines_.openMargin;
    Call([path, window, giveUpAt](IMedium& medium) { medium.Open(path, window, giveUpAt); }, until,
         Failure::Raise);
  }
  void Close() override {
    if (!IsOpen()) return;
    Call([](IMedium& medium) { medium.Close(); }, Deadline(), Failure::Quiet);
  }
  bool IsOpen() const override { return inbox_->Current().open; }
  bool HasVideo() const override { return inbox_->Current().hasVideo; }
  TMPModes Mode() const override { return inbox_->Current().mode; }
  void Play() override {
    Command([](IMedium& medium) { medium.Play(); });
  }
  void Pause() override {
    Command([](IMedium& medium) { medium.Pause(); });
  }
  void Resume() override {
    Command([](IMedium& medium) { medium.Resume(); });
  }
  void Stop() override {
    Command([](IMedium& medium) { medium.Stop(); });
  }
  void Seek(std::int64_t ms) override {
    Command([ms](IMedium& medium) { medium.Seek(ms); });
  }
  std::int64_t Position() const override { return inbox_->Current().position; }
  std::int64_t Length() const override { return inbox_->Current().length; }
  // Drawing commands report nothing, a medium that does not answer them included.
  void SetWindow(std::uintptr_t window) override {
    if (!IsOpen()) return;
    Call([window](IMedium& medium) { medium.SetWindow(window); }, Deadline(), Failure::Quiet);
  }
  void SetRenderRect(int left, int top, int width, int height) override {
    if (!IsOpen()) return;
    Call([=](IMedium& medium) { medium.SetRenderRect(left, top, width, height); }, Deadline(),
         Failure::Quiet);
  }

 private:
  // Close runs in destructors and the drawing calls are the display's business: those two
  // kinds of call never raise, whatever happened.
  enum class Failure { Raise, Quiet };
  EngineClock::time_point Deadline() const { return EngineClock::now() + deadlines_.call; }

  void StartThread() {
    inbox_->Reset(++threads_);
    std::weak_ptr<ReportInbox> inbox = inbox_;
    thread_ = std::make_unique<EngineThread>(
        make_,
        [inbox, thread = threads_, post = post_](std::uint64_t order, const MediumReport& report) {
          auto take = [inbox, thread, order, report] {
            if (auto alive = inbox.lock()) alive->Take(thread, order, report);
          };
          if (post)
            post(std::move(take));
          else
            take();
        },
        sleep_ ? sleep_() : nullptr, wait_ ? wait_() : nullptr);
  }

  // A medium that does not answer in time is given up with its thread: nothing is open
  // afterwards, and the next Open starts a fresh thread with a fresh medium.
  void GiveUpThread() {
    thread_->Abandon();
    thread_.reset();
    inbox_->Reset(++threads_);
  }

  void Command(EngineMailbox::Task task) {
    if (IsOpen()) Call(std::move(task), Deadline(), Failure::Raise);
  }

  void Call(EngineMailbox::Task task, EngineClock::time_point until, Failure onFailure) {
    std::string error;
    try {
      error = Await(std::move(task), until);
    } catch (...) {
      // The owner's own side failed (no thread to start, no memory for the task): the call
      // fails as the engine's, and what is open stays as it was.
      error = EngineFailureText(std::current_exception());
      Diagnose("engine: the call failed before it reached the medium: " + error);
    }
    if (!error.empty() && onFailure == Failure::Raise) throw EMCIDeviceError(error);
  }

  // Runs `task` on the engine thread, starting one when there is none; the failure's text, or
  // empty when it went well.
  std::string Await(EngineMailbox::Task task, EngineClock::time_point until) {
    if (!thread_) StartThread();
    auto outcome = thread_->Run(std::move(task));
    if (!thread_->Await(outcome, until)) {
      Diagnose("engine: the medium did not answer in time; its thread " + std::to_string(threads_) +
               " is given up");
      GiveUpThread();
      return UnknownErrorMessage;
    }
    const EngineOutcome result = outcome.get();
    inbox_->Take(threads_, result.order, result.report);
    if (!result.failed) return {};
    Diagnose("engine: error: " + result.error);
    return result.error.empty() ? std::string(UnknownErrorMessage) : result.error;
  }

  const MediumFactory make_;
  const PostToOwner post_;
  const EngineDeadlines deadlines_;
  const EngineSleepFactory sleep_;
  const OwnerWaitFactory wait_;
  const std::shared_ptr<ReportInbox> inbox_ = std::make_shared<ReportInbox>();
  std::unique_ptr<EngineThread> thread_;
  std::uint64_t threads_ = 0;  // engine threads started so far; names the current one
};

}  // namespace

std::unique_ptr<IMediaEngine> CreateThreadedEngine(MediumFactory make, PostToOwner post,
                                                   EngineDeadlines deadlines,
                                                   EngineSleepFactory sleep,
                                                   OwnerWaitFactory wait) {
  return std::make_unique<ThreadedEngine>(std::move(make), std::move(post), deadlines,
                                          std::move(sleep), std::move(wait));
}

}  // namespace brellow::plat
