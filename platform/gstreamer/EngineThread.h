#pragma once
// The thread that owns one engine's pipelines. Internal to the GStreamer backend.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/gstreamer/EngineMailbox.h"
#include "platform/gstreamer/GstEngine.h"
#include "platform/gstreamer/GstMedium.h"

namespace brellow::gst {

// Every report carries the order the engine thread made it in; the owner keeps the newest.
using ReportSink = std::function<void(std::uint64_t order, const MediumReport& report)>;

class EngineThread {
 public:
  // `report` runs on the engine thread whenever what the owner sees has changed; it must only
  // hand the report over.
  EngineThread(GstEngineOptions options, ReportSink report);
  // Ends the thread after its current task, waiting for it up to EndTimeout; a thread that does
  // not end by then is left to end on its own.
  ~EngineThread();
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  struct Outcome {
    std::uint64_t order = 0;
    MediumReport report;
    bool failed = false;
    std::string error;  // EMCIDeviceError's text when failed
  };
  // Runs `task` on the engine thread; the future holds what the medium reports afterwards.
  std::future<Outcome> Run(std::function<void(GstMedium&)> task);

  // Gives the thread up for good: nothing it does reaches the owner any more, nobody waits for
  // it, and it ends (tearing its medium down) whenever its current call into GStreamer returns.
  void Abandon();

 private:
  static void Loop(std::shared_ptr<EngineMailbox> mailbox, GstEngineOptions options,
                   ReportSink report, std::promise<void> ended);

  std::shared_ptr<EngineMailbox> mailbox_;
  std::future<void> ended_;
  std::thread thread_;
};

}  // namespace brellow::gst
