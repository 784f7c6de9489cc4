// Starts GStreamer as the program's engine does, with its registry kept in the folder given, and
// tells what that registry holds and how each file given opens:
//   brellow_registry_probe FOLDER [FILE...]
// prints "plugin NAME" for every plugin of the registry, then "open FILE" or "error FILE: TEXT".
// The registry is made once per process, so a test that varies it runs this, once per variant.
#include <gst/gst.h>

#include <cstdio>
#include <string>

#include "platform/gstreamer/GstEngine.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [FILE...]\n", argv[0]);
    return 2;
  }
  brellow::gst::KeepRegistryIn(argv[1]);
  brellow::gst::InitGstreamer();
  GList* plugins = gst_registry_get_plugin_list(gst_registry_get());
  for (GList* item = plugins; item; item = item->next) {
    auto* plugin = static_cast<GstPlugin*>(item->data);
    // Only plugins of a file: GStreamer registers a few elements of its own without one.
    if (gst_plugin_get_filename(plugin)) std::printf("plugin %s\n", gst_plugin_get_name(plugin));
  }
  gst_plugin_list_free(plugins);
  auto engine = brellow::gst::CreateGstEngine({.audioSink = "fakesink", .videoSink = "fakesink"});
  for (int i = 2; i < argc; ++i) {
    try {
      engine->Open(argv[i], 0);
      std::printf("open %s\n", argv[i]);
    } catch (const std::exception& error) {
      std::printf("error %s: %s\n", argv[i], error.what());
    }
  }
  return 0;
}
