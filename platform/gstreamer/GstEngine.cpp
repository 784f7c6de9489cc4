#include "platform/gstreamer/GstEngine.h"

#include "platform/gstreamer/PlaybinEngine.h"

namespace brellow::gst {

std::unique_ptr<plat::IMediaEngine> CreateGstEngine(const GstEngineOptions& options) {
  InitGstreamer();  // idempotent; an engine must never run on an uninitialised GStreamer
  return std::make_unique<PlaybinEngine>(options);
}

}  // namespace brellow::gst
