#pragma once
// What reaches the engine thread: commands from the owner's thread, and the bus messages of the
// medium it drives, posted by GStreamer's streaming threads as they speak. Internal to the
// GStreamer backend.
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/gstreamer/GstHandles.h"

namespace brellow::gst {

class GstMedium;
using EngineClock = std::chrono::steady_clock;

class EngineMailbox {
 public:
  using Task = std::function<void(GstMedium&)>;
  struct BusMessage {
    std::uint64_t medium;  // which open of the medium posted it; older ones are stale
    GstMessagePtr message;
  };

  void PostTask(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake_.notify_all();
  }
  // Any thread, GStreamer's streaming threads included. Never blocks for long: the engine thread
  // holds the lock only to move items in and out, never while it calls into GStreamer.
  void PostMessage(std::uint64_t medium, GstMessage* message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(BusMessage{medium, GstMessagePtr(message)});
    wake_.notify_all();
  }

  // The engine thread's wait: until a task or a message is there, the engine is told to end, or
  // `until` passes. Hands over every waiting message and at most one task.
  bool Wait(EngineClock::time_point until, std::deque<BusMessage>& messages, Task& task) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, until,
                     [this] { return ending_ || !tasks_.empty() || !messages_.empty(); });
    if (ending_) return false;
    messages.swap(messages_);
    if (!tasks_.empty()) {
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    return true;
  }

  // Waits for the first message of `medium` whose type is in `types`, dropping the others of it
  // and every stale one; empty when `until` passes first.
  GstMessagePtr WaitMessage(std::uint64_t medium, GstMessageType types,
                            EngineClock::time_point until) {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!messages_.empty()) {
        BusMessage front = std::move(messages_.front());
        messages_.pop_front();
        if (front.medium == medium && (front.message->type & types) != 0)
          return std::move(front.message);
      }
      if (wake_.wait_until(lock, until) == std::cv_status::timeout && messages_.empty())
        return nullptr;
    }
  }

  // Runs `report` unless the owner has given this engine thread up: once abandoned, nothing from
  // it reaches the owner again. `report` runs under the lock, so it must only hand over (post).
  void ReportUnlessAbandoned(const std::function<void()>& report) {
    std::lock_guard lock(mutex_);
    if (!abandoned_) report();
  }

  // The engine thread's count of what it reported, so the owner can keep the newest report.
  std::uint64_t NextOrder() { return ++order_; }

  // The owner's side: end after the current task (End), or give the thread up for good (Abandon).
  void End() {
    std::lock_guard lock(mutex_);
    ending_ = true;
    wake_.notify_all();
  }
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    ending_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::deque<BusMessage> messages_;
  bool ending_ = false;
  bool abandoned_ = false;
  std::uint64_t order_ = 0;  // the engine thread's alone
};

}  // namespace brellow::gst
