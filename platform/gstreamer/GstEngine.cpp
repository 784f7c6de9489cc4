#include "platform/gstreamer/GstEngine.h"

#include "platform/gstreamer/GstMedium.h"

namespace brellow::gst {

std::unique_ptr<plat::IMediaEngine> CreateGstEngine(const GstEngineOptions& options,
                                                    PostToOwner post) {
  InitGstreamer();  // idempotent; an engine must never run on an uninitialised GStreamer
  return plat::CreateThreadedEngine(
      [options](plat::MediumWake wake) -> std::unique_ptr<plat::IMedium> {
        return std::make_unique<GstMedium>(options, std::move(wake));
      },
      std::move(post));
}

}  // namespace brellow::gst
