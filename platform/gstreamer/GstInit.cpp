// Process-wide GStreamer set-up: initialisation, the decoder choices measured for this player,
// and each element's own settings as playbin creates it.
#include <gst/gst.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/gstreamer/GstEngine.h"
#include "platform/gstreamer/GstHandles.h"
#include "platform/gstreamer/GstSetup.h"
#include "platform/gstreamer/PluginRegistry.h"

namespace brellow::gst {

namespace {

// Makes `preferred` win autoplugging over `other` wherever both are installed.
void PreferDecoder(const char* preferred, const char* other) {
  GstRegistry* registry = gst_registry_get();
  GstRef<GstPluginFeature> mine(gst_registry_lookup_feature(registry, preferred));
  if (!mine) return;
  guint rank = GST_RANK_PRIMARY;
  if (GstRef<GstPluginFeature> theirs{gst_registry_lookup_feature(registry, other)})
    rank = std::max(rank, gst_plugin_feature_get_rank(theirs.get()));
  gst_plugin_feature_set_rank(mine.get(), rank + 1);
}

// Keeps `factory` out of autoplugging and out of the automatic sinks' choice.
void NeverChoose(const char* factory) {
  if (GstRef<GstPluginFeature> feature{gst_registry_lookup_feature(gst_registry_get(), factory)})
    gst_plugin_feature_set_rank(feature.get(), GST_RANK_NONE);
}

// Every pipeline brings its own short-lived streaming threads, and glibc gives each thread that
// meets a locked arena one of its own, up to eight per core; what those arenas keep after their
// thread ends is never reused by the next song's threads. Two arenas serve a player with one
// medium at a time without contention worth measuring.
constexpr int MallocArenas = 2;

std::string FactoryName(GstElement* element) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory) return {};
  GCharPtr name(gst_object_get_name(reinterpret_cast<GstObject*>(factory)));
  return name ? name.get() : "";
}

// fluidsynth's own master gain (0.2) leaves a lone piano line near -30 dBFS and a band near
// -16 dBFS, a tenth of the level of other media. At this gain an ordinary General MIDI song of
// several voices peaks around -4 dBFS and a single piano line near -14 dBFS; songs with many
// loud voices at once can still reach full scale.
constexpr double MidiGain = 1.25;

void OnElementSetup(GstElement* /*playbin*/, GstElement* element, gpointer /*unused*/) {
  // Called for every element playbin creates, on whichever thread plugs it.
  ConfigureElement(element);
}

std::mutex registryMutex;
std::string registryFolder;  // empty: GStreamer's own

}  // namespace

void KeepRegistryIn(const std::string& folder) {
  std::lock_guard lock(registryMutex);
  registryFolder = folder;
}

std::string RegistryFolderFor(const std::string& programFolder) {
  return (std::filesystem::path(g_get_user_cache_dir()) / programFolder /
          ("gstreamer-" BRELLOW_GST_ARCH))
      .string();
}

void InitGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_ARENA_MAX, MallocArenas);
    {
      std::lock_guard lock(registryMutex);
      if (!registryFolder.empty() && !UseOwnRegistry(registryFolder))
        plat::Diagnose("gstreamer: no registry of our own in " + registryFolder +
                       "; GStreamer's own, of every plugin");
    }
    gst_init(nullptr, nullptr);
    // mpg123 decodes MP3 with less than half the memory and CPU of the ffmpeg decoder and starts
    // sounding several times sooner.
    PreferDecoder("mpg123audiodec", "avdec_mp3");
    // libmpeg2 decodes MPEG-1 and MPEG-2 video without loading ffmpeg, whose libraries bring
    // their own (filters, SVG, speech voices, TLS), all mapped for as long as the video plays.
    PreferDecoder("mpeg2dec", "avdec_mpeg2video");
    // kmssink and dfbvideosink draw on a console that no display server holds, which a program
    // living in a tray never has. The automatic video sink tries kmssink before the X11 sinks,
    // for every video anew, and where there is no DRM device it searches for one for about two
    // seconds: the whole of a video's open on such a machine, spent while the caller waits.
    // DirectFB, tried where no X11 sink can open, crashed the process on such a machine.
    NeverChoose("kmssink");
    NeverChoose("dfbvideosink");
    // Reading the plugin registry leaves freed buffers behind; they go back now, not at the
    // first song's end.
    ReleaseFreedMemory();
  });
}

const char* SmallSoundfont() {
  // The default General MIDI soundfont is many times larger, and fluidsynth parses and holds the
  // whole of it for every song: opening a song takes that much longer and holds that much more.
  // Absent, fluiddec falls back to its own default.
  static const char* const path = [] {
    const char* candidate = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    return g_file_test(candidate, G_FILE_TEST_IS_REGULAR) ? candidate : nullptr;
  }();
  return path;
}

void ConfigureElement(GstElement* element) {
  if (FactoryName(element) != "fluiddec") return;  // the only element with settings of ours
  if (SmallSoundfont() && HasProperty(element, "soundfont"))
    g_object_set(element, "soundfont", SmallSoundfont(), nullptr);
  if (HasProperty(element, "synth-gain")) g_object_set(element, "synth-gain", MidiGain, nullptr);
}

void ConnectElementSetup(GstElement* playbin) {
  g_signal_connect_data(playbin, "element-setup", reinterpret_cast<GCallback>(&OnElementSetup),
                        nullptr, nullptr, GConnectFlags{});
}

void ReleaseFreedMemory() {
  malloc_trim(0);
}

}  // namespace brellow::gst
