#pragma once
// The thread that owns one engine's medium, and the mailbox the owner reaches it through.
// Internal to the threaded engine (ThreadedEngine.h).
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Medium.h"

namespace brellow::plat {

// The text an engine call raises for a failure that is not the medium's own EMCIDeviceError
// (MCI's "Unknown error code" where the failure has no text of its own).
std::string EngineFailureText(const std::exception_ptr& failure);

// What the medium reports after a task, and whether the task failed.
struct EngineOutcome {
  std::uint64_t order = 0;
  MediumReport report;
  bool failed = false;
  std::string error;  // the failure's text when failed
};

// What reaches the engine thread: the owner's tasks, and the medium's wakes from whatever thread
// its system speaks on.
class EngineMailbox {
 public:
  using Task = std::function<void(IMedium&)>;
  struct Job {
    Task task;
    std::shared_ptr<std::promise<EngineOutcome>> done;
  };

  // `sleep`: how the engine thread waits; `owner`: how the owner's thread waits for it
  // (nullptr: either on a condition variable).
  EngineMailbox(std::unique_ptr<IEngineSleep> sleep, std::unique_ptr<IOwnerWait> owner);

  void PostJob(Job job);
  // Any thread. Never blocks for long: the engine thread holds the lock only to take items out,
  // never while it calls the medium.
  void Wake();

  // The engine thread's wait: until a task or a wake is there, the engine is told to end, or
  // `until` passes. Hands over at most one task and whether a wake came; false once ending.
  bool Wait(EngineClock::time_point until, Job& job, bool& woken);

  // Runs `report` unless the owner has given this engine thread up: once abandoned, nothing from
  // it reaches the owner again. `report` runs under the lock, so it must only hand over (post).
  void ReportUnlessAbandoned(const std::function<void()>& report);

  // The engine thread's count of what it reported, so the owner can keep the newest report.
  std::uint64_t NextOrder() { return ++order_; }

  // The engine thread has answered a task or is ending: the owner, if it waits, looks again.
  void AnswerOwner() { owner_->Signal(); }
  // The owner's side: waits in the owner's wait until answered or `until` passes (or earlier).
  void OwnerWait(EngineClock::time_point until) { owner_->Wait(until); }

  // The owner's side: end after the current task (End), or give the thread up for good (Abandon).
  void End();
  void Abandon();

 private:
  // Holds what the mailbox holds; the engine thread sleeps outside it, in sleep_.
  std::mutex mutex_;
  const std::unique_ptr<IEngineSleep> sleep_;
  const std::unique_ptr<IOwnerWait> owner_;
  std::deque<Job> jobs_;
  bool woken_ = false;
  bool ending_ = false;
  bool abandoned_ = false;
  std::uint64_t order_ = 0;  // the engine thread's alone
};

// Every report carries the order the engine thread made it in; the owner keeps the newest.
using ReportSink = std::function<void(std::uint64_t order, const MediumReport& report)>;

class EngineThread {
 public:
  // Starts the thread, which makes its medium with `make` at the first task and sleeps between
  // tasks in `sleep`; the owner waits for it in `owner` (nullptr: either on a condition
  // variable). `report` runs on the engine thread whenever what the owner sees has changed
  // between tasks; it must only hand the report over. Throws std::system_error when no thread
  // can be started.
  EngineThread(MediumFactory make, ReportSink report, std::unique_ptr<IEngineSleep> sleep = {},
               std::unique_ptr<IOwnerWait> owner = {});
  // Ends the thread after its current task, waiting for it (in the owner's wait) up to
  // EndTimeout; a thread that does not end by then is left to end on its own.
  ~EngineThread();
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // Runs `task` on the engine thread; the future holds what the medium reports afterwards. A
  // task never throws out of the thread: whatever it throws comes back as a failed outcome.
  std::future<EngineOutcome> Run(EngineMailbox::Task task);
  // The owner's wait for what Run returned, in the owner's wait: true once `outcome` is ready,
  // false when `until` passed first.
  bool Await(std::future<EngineOutcome>& outcome, EngineClock::time_point until);

  // Gives the thread up for good: nothing it does reaches the owner any more, nobody waits for
  // it, and it ends (closing its medium) whenever its current call into the medium returns.
  void Abandon();

 private:
  std::shared_ptr<EngineMailbox> mailbox_;
  std::future<void> ended_;
  std::thread thread_;
};

}  // namespace brellow::plat
