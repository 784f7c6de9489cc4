/*
 * Exports the module's one entry point, which sets where GStreamer keeps its plugin registry for
 * this program and then builds an engine that the caller owns.
 */
#include "platform/gstreamer/GstModule.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) brellow::plat::IMediaEngine*
GstModuleCreateEngine(const brellow::gst::PostToOwner& post, const std::string& programFolder) {
  brellow::gst::KeepRegistryIn(brellow::gst::RegistryFolderFor(programFolder));
  // The empty braces pass default-constructed options; release gives up the unique ownership so
  // the raw pointer can cross the C entry point to the caller.
  return brellow::gst::CreateGstEngine({}, post).release();
}

static_assert(std::is_same_v<decltype(&GstModuleCreateEngine), brellow::gst::CreateEngineFn>,
              "the entry point and the loader's idea of it must agree");
