// Every media test plays through a registry of the engine's own plugins, as the program does, kept
// in the build tree so that only the first test process of a build makes it.
#include "platform/gstreamer/GstEngine.h"

namespace {

const bool chosen = [] {
  brellow::gst::KeepRegistryIn(BRELLOW_TEST_GST_REGISTRY);
  return true;
}();

}  // namespace
