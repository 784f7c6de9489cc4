#pragma once
// The bus messages of one GstMedium, posted by GStreamer's streaming threads as they speak and
// taken by the engine thread. Internal to the GStreamer backend.
#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/Medium.h"
#include "platform/gstreamer/GstHandles.h"

namespace brellow::gst {

using plat::EngineClock;

class BusMailbox {
 public:
  struct BusMessage {
    std::uint64_t medium;  // which open of the medium posted it; older ones are stale
    GstMessagePtr message;
  };

  // `wake` tells the engine thread that messages are waiting (Medium.h's MediumWake).
  explicit BusMailbox(plat::MediumWake wake) : wake_(std::move(wake)) {}

  // Any thread, GStreamer's streaming threads included; takes `message` over. Never blocks for
  // long: the engine thread holds the lock only to move messages in and out.
  void PostMessage(std::uint64_t medium, GstMessage* message) {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(BusMessage{medium, GstMessagePtr(message)});
      arrived_.notify_all();
    }
    if (wake_) wake_();
  }

  // The engine thread: every message waiting now, in the order they came.
  std::deque<BusMessage> TakeAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
  }

  // The engine thread, inside a call: waits for the first message of `medium` whose type is in
  // `types`, dropping the others of it and every stale one; empty when `until` passes first.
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
      if (arrived_.wait_until(lock, until) == std::cv_status::timeout && messages_.empty())
        return nullptr;
    }
  }

 private:
  const plat::MediumWake wake_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<BusMessage> messages_;
};

}  // namespace brellow::gst
