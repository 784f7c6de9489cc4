#pragma once
// The media engine on GStreamer's playbin. No GStreamer header leaks from here.
#include <memory>
#include <string>

#include "platform/MediaEngine.h"

namespace brellow::gst {

struct GstEngineOptions {
  // Element factory names for the sinks; empty: the system's defaults. Tests put fakesink here.
  std::string audioSink;
  std::string videoSink;
};

// Initialises GStreamer once per process and sets the decoder ranks the engine prefers.
void InitGstreamer();

std::unique_ptr<plat::IMediaEngine> CreateGstEngine(const GstEngineOptions& options = {});

}  // namespace brellow::gst
