#include "platform/EngineThread.h"

#include <algorithm>
#include <condition_variable>
#include <new>
#include <system_error>
#include <utility>

#include "platform/Diagnostics.h"

namespace brellow::plat {

namespace {

// How often a playing medium's position is taken: the program's watch looks once a second.
constexpr auto PollInterval = std::chrono::milliseconds(100);
// Ending the thread closes its medium, which the owner has already closed, so this is short.
constexpr auto EndTimeout = std::chrono::seconds(2);

// The engine thread's side: the medium, made at the first task, and what was last reported.
class EngineWorker {
 public:
  EngineWorker(std::shared_ptr<EngineMailbox> mailbox, MediumFactory make, ReportSink report)
      : mailbox_(std::move(mailbox)), make_(std::move(make)), report_(std::move(report)) {}
  ~EngineWorker() { Close(); }
  EngineWorker(const EngineWorker&) = delete;
  EngineWorker& operator=(const EngineWorker&) = delete;

  void Loop() {
    for (;;) {
      EngineMailbox::Job job;
      bool woken = false;
      const auto wakeAt = NextLook();
      if (!mailbox_->Wait(wakeAt, job, woken)) return;
      if (job.task)
        Run(job);
      else
        Between(woken);
    }
  }

 private:
  // While playing, the next poll; otherwise when the medium wants to rest, if that comes within
  // the hour. An engine thread with nothing to do sleeps.
  EngineClock::time_point NextLook() {
    const auto now = EngineClock::now();
    if (!medium_) return now + std::chrono::hours(1);
    try {
      if (medium_->Playing()) return now + PollInterval;
      return std::min(now + std::chrono::hours(1), medium_->RestAt());
    } catch (...) {
      Recover();
      return now + std::chrono::hours(1);
    }
  }

  IMedium& Medium() {
    if (!medium_) {
      std::shared_ptr<EngineMailbox> mailbox = mailbox_;
      medium_ = make_([mailbox] { mailbox->Wake(); });
      if (!medium_) throw EMCIDeviceError(NoEngineMessage);
    }
    return *medium_;
  }

  void Run(const EngineMailbox::Job& job) {
    EngineOutcome outcome;
    try {
      IMedium& medium = Medium();
      medium.TakeNotices();
      job.task(medium);
    } catch (const EMCIDeviceError& error) {
      outcome.failed = true;
      outcome.error = error.what();
    } catch (...) {
      outcome.failed = true;
      outcome.error = EngineFailureText(std::current_exception());
      Diagnose("engine: the medium broke: " + outcome.error + "; it is closed");
      Recover();
    }
    outcome.report = reported_ = Report();
    outcome.order = mailbox_->NextOrder();
    job.done->set_value(std::move(outcome));  // the waiting owner takes the report over
    mailbox_->AnswerOwner();
  }

  // Between tasks: what the medium's own threads said, and the position while playing.
  void Between(bool woken) {
    if (!medium_) return;
    try {
      if (woken) medium_->TakeNotices();
      if (medium_->Playing())
        medium_->Poll(EngineClock::now());
      else if (EngineClock::now() >= medium_->RestAt())
        medium_->Rest();
    } catch (...) {
      Diagnose("engine: the medium broke between calls: " +
               EngineFailureText(std::current_exception()) + "; it is closed");
      Recover();
    }
    const MediumReport now = Report();
    if (now == reported_) return;
    reported_ = now;
    const std::uint64_t order = mailbox_->NextOrder();
    mailbox_->ReportUnlessAbandoned([&] { report_(order, reported_); });
  }

  MediumReport Report() {
    if (!medium_) return {};
    try {
      return medium_->Report();
    } catch (...) {
      Recover();
      return {};
    }
  }

  // After a failure that is not the medium's own error the medium may be in any state: it is
  // closed, so that nothing is open afterwards. One that cannot even close is destroyed, and the
  // next task makes a new one.
  void Recover() noexcept {
    if (!medium_) return;
    try {
      medium_->Close();
    } catch (...) {
      medium_.reset();
    }
  }

  void Close() noexcept {
    Recover();
    medium_.reset();
  }

  const std::shared_ptr<EngineMailbox> mailbox_;
  const MediumFactory make_;
  const ReportSink report_;
  std::unique_ptr<IMedium> medium_;
  MediumReport reported_;
};

// The wait of a thread that needs nothing answered while it waits: the engine thread's sleep
// where its medium talks to no window, the owner's wait where no other thread talks to its.
class QuietWait final : public IEngineSleep, public IOwnerWait {
 public:
  void Signal() override {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    wake_.notify_all();
  }
  void Sleep(EngineClock::time_point until) override { Wait(until); }
  void Wait(EngineClock::time_point until) override {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, until, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool signalled_ = false;
};

// Waits in the owner's wait until `future` is ready (true) or `until` passes (false).
template <class T>
bool AwaitIn(EngineMailbox& mailbox, const std::future<T>& future,
             EngineClock::time_point until) {
  for (;;) {
    if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return true;
    if (EngineClock::now() >= until) return false;
    // An answer that comes between the look above and this wait is kept by the wait.
    mailbox.OwnerWait(until);
  }
}

}  // namespace

EngineMailbox::EngineMailbox(std::unique_ptr<IEngineSleep> sleep, std::unique_ptr<IOwnerWait> owner)
    : sleep_(sleep ? std::move(sleep) : std::make_unique<QuietWait>()),
      owner_(owner ? std::move(owner) : std::make_unique<QuietWait>()) {}

std::string EngineFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EMCIDeviceError& error) {
    return error.what();
  } catch (const std::bad_alloc&) {
    return "Not enough memory";
  } catch (const std::system_error& error) {
    // The system's own wording, without the place the library puts before it.
    const std::string text = error.code().message();
    if (!text.empty()) return text;
  } catch (const std::exception& error) {
    if (*error.what() != '\0') return error.what();
  } catch (...) {
  }
  return UnknownErrorMessage;
}

void EngineMailbox::PostJob(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  sleep_->Signal();
}

void EngineMailbox::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  sleep_->Signal();
}

bool EngineMailbox::Wait(EngineClock::time_point until, Job& job, bool& woken) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (ending_) return false;
      if (woken_ || !jobs_.empty() || EngineClock::now() >= until) {
        woken = std::exchange(woken_, false);
        if (!jobs_.empty()) {
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        return true;
      }
    }
    // A signal that comes between the look above and this sleep is kept by the sleep, so
    // nothing posted meanwhile waits for the deadline.
    sleep_->Sleep(until);
  }
}

void EngineMailbox::ReportUnlessAbandoned(const std::function<void()>& report) {
  std::lock_guard lock(mutex_);
  if (!abandoned_) report();
}

void EngineMailbox::End() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  sleep_->Signal();
}

void EngineMailbox::Abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    ending_ = true;
  }
  sleep_->Signal();
}

EngineThread::EngineThread(MediumFactory make, ReportSink report,
                           std::unique_ptr<IEngineSleep> sleep, std::unique_ptr<IOwnerWait> owner)
    : mailbox_(std::make_shared<EngineMailbox>(std::move(sleep), std::move(owner))) {
  std::promise<void> ended;
  ended_ = ended.get_future();
  // The thread owns its own share of the mailbox, so it can outlive this object when abandoned.
  thread_ = std::thread([mailbox = mailbox_, make = std::move(make), report = std::move(report),
                         ended = std::move(ended)]() mutable {
    try {
      EngineWorker worker(mailbox, std::move(make), std::move(report));
      worker.Loop();
    } catch (...) {
      // Only the mailbox's own locking can get here. The thread ends; the owner's call waits
      // out its deadline and gives the thread up, as for a medium that does not answer.
    }  // the medium is closed and destroyed here, on its own thread
    ended.set_value();
    mailbox->AnswerOwner();
  });
}

EngineThread::~EngineThread() {
  if (!thread_.joinable()) return;
  mailbox_->End();
  // Its medium may talk to the owner's windows while it closes, as during any call.
  if (AwaitIn(*mailbox_, ended_, EngineClock::now() + EndTimeout))
    thread_.join();
  else
    Abandon();
}

void EngineThread::Abandon() {
  mailbox_->Abandon();
  if (thread_.joinable()) thread_.detach();
}

bool EngineThread::Await(std::future<EngineOutcome>& outcome, EngineClock::time_point until) {
  return AwaitIn(*mailbox_, outcome, until);
}

std::future<EngineOutcome> EngineThread::Run(EngineMailbox::Task task) {
  auto done = std::make_shared<std::promise<EngineOutcome>>();
  auto outcome = done->get_future();
  mailbox_->PostJob({std::move(task), std::move(done)});
  return outcome;
}

}  // namespace brellow::plat
