// Process-wide GStreamer set-up: initialisation and the decoder choices measured for this player.
#include <gst/gst.h>

#include <algorithm>
#include <mutex>

#include "platform/gstreamer/GstEngine.h"
#include "platform/gstreamer/GstHandles.h"
#include "platform/gstreamer/GstSetup.h"

namespace brellow::gst {

namespace {

// mpg123 decodes MP3 with less than half the memory and CPU of the ffmpeg decoder and starts
// sounding several times sooner, so it must win autoplugging wherever both are installed.
void PreferDecoder(const char* preferred, const char* other) {
  GstRegistry* registry = gst_registry_get();
  GstRef<GstPluginFeature> mine(gst_registry_lookup_feature(registry, preferred));
  if (!mine) return;
  guint rank = GST_RANK_PRIMARY;
  if (GstRef<GstPluginFeature> theirs{gst_registry_lookup_feature(registry, other)})
    rank = std::max(rank, gst_plugin_feature_get_rank(theirs.get()));
  gst_plugin_feature_set_rank(mine.get(), rank + 1);
}

}  // namespace

void InitGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    PreferDecoder("mpg123audiodec", "avdec_mp3");
  });
}

const char* SmallSoundfont() {
  // The default General MIDI soundfont is about 25 times larger: ~750 ms and ~190 MiB per song
  // against ~180 ms and ~52 MiB with this one. Absent, fluiddec falls back to its own default.
  static const char* const path = [] {
    const char* candidate = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    return g_file_test(candidate, G_FILE_TEST_IS_REGULAR) ? candidate : nullptr;
  }();
  return path;
}

}  // namespace brellow::gst
