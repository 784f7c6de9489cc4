// The engine the program talks to. It never calls GStreamer itself: every call goes to the engine
// thread and is waited for with a deadline, and every getter answers from the last report.
#include "platform/gstreamer/GstEngine.h"

#include <mutex>

#include "platform/gstreamer/EngineThread.h"

namespace brellow::gst {

namespace {

using plat::EMCIDeviceError;
using plat::TMPModes;

// The owner's deadlines. Opening a local file prerolls in well under a second; a medium that has
// neither prerolled nor failed after OpenTimeout never will.
constexpr auto OpenTimeout = std::chrono::seconds(10);
constexpr auto CallTimeout = std::chrono::seconds(2);
// The engine thread gives up on a preroll this much before the owner would, so that a medium
// that merely never prerolls fails with its own text and costs no thread.
constexpr auto PrerollMargin = std::chrono::milliseconds(300);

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

class ThreadedEngine final : public plat::IMediaEngine {
 public:
  ThreadedEngine(GstEngineOptions options, PostToOwner post)
      : options_(std::move(options)), post_(std::move(post)) {}
  ~ThreadedEngine() override {
    Close();
    thread_.reset();  // ends the engine thread, or leaves it to end on its own
  }
  ThreadedEngine(const ThreadedEngine&) = delete;
  ThreadedEngine& operator=(const ThreadedEngine&) = delete;

  void Open(const std::string& path, std::uintptr_t window) override {
    const auto until = EngineClock::now() + OpenTimeout;
    Close();  // within its own, shorter deadline
    if (!thread_) StartThread();
    Call([path, window,
          until](GstMedium& medium) { medium.Open(path, window, until - PrerollMargin); },
         until, OnTimeout::Raise);
  }
  void Close() override {
    if (!IsOpen()) return;
    Call([](GstMedium& medium) { medium.Close(); }, Deadline(), OnTimeout::Quiet);
  }
  bool IsOpen() const override { return inbox_->Current().open; }
  bool HasVideo() const override { return inbox_->Current().hasVideo; }
  TMPModes Mode() const override { return inbox_->Current().mode; }
  void Play() override {
    Command([](GstMedium& medium) { medium.Play(); });
  }
  void Pause() override {
    Command([](GstMedium& medium) { medium.Pause(); });
  }
  void Resume() override {
    Command([](GstMedium& medium) { medium.Resume(); });
  }
  void Stop() override {
    Command([](GstMedium& medium) { medium.Stop(); });
  }
  void Seek(std::int64_t ms) override {
    Command([ms](GstMedium& medium) { medium.Seek(ms); });
  }
  std::int64_t Position() const override { return inbox_->Current().position; }
  std::int64_t Length() const override { return inbox_->Current().length; }
  // Drawing commands report nothing, a medium that does not answer them included.
  void SetWindow(std::uintptr_t window) override {
    if (!IsOpen()) return;
    Call([window](GstMedium& medium) { medium.SetWindow(window); }, Deadline(), OnTimeout::Quiet);
  }
  void SetRenderRect(int left, int top, int width, int height) override {
    if (!IsOpen()) return;
    Call([=](GstMedium& medium) { medium.SetRenderRect(left, top, width, height); }, Deadline(),
         OnTimeout::Quiet);
  }

 private:
  enum class OnTimeout { Raise, Quiet };
  static EngineClock::time_point Deadline() { return EngineClock::now() + CallTimeout; }

  void StartThread() {
    inbox_->Reset(++threads_);
    std::weak_ptr<ReportInbox> inbox = inbox_;
    thread_ = std::make_unique<EngineThread>(
        options_,
        [inbox, thread = threads_, post = post_](std::uint64_t order, const MediumReport& report) {
          auto take = [inbox, thread, order, report] {
            if (auto alive = inbox.lock()) alive->Take(thread, order, report);
          };
          if (post)
            post(std::move(take));
          else
            take();
        });
  }

  // A medium that does not answer in time is given up with its thread: nothing is open
  // afterwards, and the next Open starts a fresh thread on a fresh pipeline.
  void GiveUpThread() {
    thread_->Abandon();
    thread_.reset();
    inbox_->Reset(++threads_);
  }

  void Command(std::function<void(GstMedium&)> task) {
    if (IsOpen()) Call(std::move(task), Deadline(), OnTimeout::Raise);
  }

  void Call(std::function<void(GstMedium&)> task, EngineClock::time_point until,
            OnTimeout onTimeout) {
    auto outcome = thread_->Run(std::move(task));
    if (outcome.wait_until(until) != std::future_status::ready) {
      GiveUpThread();
      if (onTimeout == OnTimeout::Raise) throw EMCIDeviceError(plat::EngineTimeoutMessage);
      return;
    }
    const EngineThread::Outcome result = outcome.get();
    inbox_->Take(threads_, result.order, result.report);
    if (result.failed) throw EMCIDeviceError(result.error);
  }

  const GstEngineOptions options_;
  const PostToOwner post_;
  const std::shared_ptr<ReportInbox> inbox_ = std::make_shared<ReportInbox>();
  std::unique_ptr<EngineThread> thread_;
  std::uint64_t threads_ = 0;  // engine threads started so far; names the current one
};

}  // namespace

std::unique_ptr<plat::IMediaEngine> CreateGstEngine(const GstEngineOptions& options,
                                                    PostToOwner post) {
  InitGstreamer();  // idempotent; an engine must never run on an uninitialised GStreamer
  return std::make_unique<ThreadedEngine>(options, std::move(post));
}

}  // namespace brellow::gst
