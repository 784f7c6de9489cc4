#pragma once
// Shared by the media tests: one media folder per test process, engines on silent sinks, and
// polling with a deadline instead of fixed sleeps.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/gstreamer/GstEngine.h"
#include "tests/media/MediaFiles.h"

namespace brellow::test {

inline MediaFolder& Media() {
  static MediaFolder folder;  // removed when the test process ends
  return folder;
}

// fakesink keeps to the clock (the engine asks every sink for that), so positions grow in real
// time without a sound device or a display.
// `lightChains` off makes playbin play every kind.
inline std::unique_ptr<plat::IMediaEngine> MakeEngine(const std::string& audioSinkName = "fakesink",
                                                      bool lightChains = true) {
  return gst::CreateGstEngine(
      {.audioSink = audioSinkName, .videoSink = "fakesink", .lightChains = lightChains});
}

// Polls `done` every 10 ms until it holds or `timeout` passes; true when it held.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline void Hold(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace brellow::test
