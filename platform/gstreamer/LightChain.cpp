#include "platform/gstreamer/LightChain.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/Paths.h"
#include "platform/gstreamer/GstSetup.h"

namespace brellow::gst {

namespace {

// One stage of a chain: the factories that can do it, the preferred one first.
using Stage = std::vector<const char*>;

// How one kind of medium plays: its fixed chain, if it has one, and the GStreamer plugins it
// needs, on that chain and on playbin (which plays it when the chain cannot, and plays video).
struct Kind {
  // As the kinds table (core/MediaKinds.cpp) spells them, upper case with the dot, and compared
  // the same way: the extension alone, upper-cased.
  std::vector<std::string_view> extensions;
  // The chain's stages; none: playbin plays the kind.
  std::vector<Stage> stages;
  std::vector<std::string_view> plugins;
};

// Each chain is the one playbin autoplugs for these files here (the engine ranks mpg123 above
// the ffmpeg decoder), so a file sounds the same on either path. Invariant: every element of a
// stage takes what the stage before it gives, and the last gives raw audio; every element of a
// chain, and every element playbin plugs for the kind, comes from one of the kind's plugins or
// from EveryKindsPlugins.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {{".WAV"}, {{"wavparse"}}, {"wavparse"}},
      // id3demux and apetag: playbin takes tags off the front and the back before it parses.
      {{".MP3", ".MP2"},
       {{"mpegaudioparse"}, {"mpg123audiodec"}},
       {"audioparsers", "mpg123", "id3demux", "apetag"}},
      {{".MID", ".RMI"}, {{"midiparse"}, {"fluiddec"}}, {"midi", "fluidsynthmidi"}},
      // openmpt first, as playbin ranks it; modplug where only it is installed.
      {{".MOD"}, {{"openmptdec", "modplug"}}, {"openmpt", "modplug"}},
      // MPEG program streams (MPEG-1 or -2 video, MPEG audio) and AVI with the codecs such files
      // carry (libav's for the older ones); the X11 video sinks, and the converters, colour
      // balance and deinterlacer playbin puts before them.
      {{".AVI", ".MPEG", ".MPG"},
       {},
       {"avi", "mpegpsdemux", "videoparsersbad", "mpeg2dec", "audioparsers", "mpg123", "libav",
        "jpeg", "videoconvertscale", "videofilter", "deinterlace", "ximagesink", "xvimagesink"}},
  };
  return kinds;
}

// Every kind's: the file source and the test sinks' fakesink, the typefinders, playbin, the
// converters before the sink, and the sinks the automatic audio sink chooses from.
constexpr std::string_view EveryKindsPlugins[] = {
    "coreelements", "typefindfunctions", "playback", "audioconvert", "audioresample", "volume",
    "autodetect",   "pulseaudio",        "alsa",
};

bool Installed(const char* factory) {
  GstRef<GstPluginFeature> feature(gst_registry_lookup_feature(gst_registry_get(), factory));
  return feature != nullptr;
}

// The chain's factories for this file, one per stage; empty when there is no chain for it or a
// stage has no installed element.
std::vector<const char*> FactoriesFor(const std::string& path,
                                      bool (*installed)(const char* factory)) {
  const std::string extension = UpperCaseAscii(FileExtension(path));
  const auto chain = std::find_if(Kinds().begin(), Kinds().end(), [&](const Kind& k) {
    return std::find(k.extensions.begin(), k.extensions.end(), extension) != k.extensions.end();
  });
  if (chain == Kinds().end()) return {};
  std::vector<const char*> factories;
  for (const Stage& stage : chain->stages) {
    const auto found = std::find_if(stage.begin(), stage.end(), installed);
    if (found == stage.end()) return {};
    factories.push_back(*found);
  }
  return factories;
}

void LinkAddedPad(GstElement* /*from*/, GstPad* pad, gpointer next) {
  GstRef<GstPad> sinkPad(gst_element_get_static_pad(AsElement(next), "sink"));
  if (sinkPad && !gst_pad_is_linked(sinkPad.get())) gst_pad_link(pad, sinkPad.get());
}

// Links now, or, where `from` makes its source pad only once it has read the stream's header
// (wavparse), as soon as that pad appears. A pad that never appears ends in the element's own
// error, which fails the preroll.
bool Link(GstElement* from, GstElement* to) {
  if (gst_element_link(from, to)) return true;
  auto* klass = reinterpret_cast<GstElementClass*>(reinterpret_cast<GTypeInstance*>(from)->g_class);
  GstPadTemplate* source = gst_element_class_get_pad_template(klass, "src");
  if (!source || source->presence != GST_PAD_SOMETIMES) return false;
  g_signal_connect_data(from, "pad-added", reinterpret_cast<GCallback>(&LinkAddedPad), to, nullptr,
                        GConnectFlags{});
  return true;
}

gboolean TakeBitrate(GstPad* /*pad*/, GstEvent** event, gpointer bitrate) {
  if ((*event)->type != GST_EVENT_TAG) return TRUE;
  GstTagList* tags = nullptr;
  gst_event_parse_tag(*event, &tags);  // borrowed from the event
  guint rate = 0;
  if (gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &rate) ||
      gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &rate))
    *static_cast<guint*>(bitrate) = rate;
  return TRUE;
}

}  // namespace

std::string LightChainFor(const std::string& path, bool (*installed)(const char* factory)) {
  std::string names;
  for (const char* factory : FactoriesFor(path, installed))
    names += (names.empty() ? "" : " ") + std::string(factory);
  return names;
}

std::string LightChainFor(const std::string& path) {
  return LightChainFor(path, &Installed);
}

std::vector<std::string> EnginePlugins() {
  std::vector<std::string> all(std::begin(EveryKindsPlugins), std::end(EveryKindsPlugins));
  for (const Kind& kind : Kinds())
    for (std::string_view plugin : kind.plugins)
      if (std::find(all.begin(), all.end(), plugin) == all.end()) all.emplace_back(plugin);
  return all;
}

GstRef<GstElement> BuildLightChain(const std::string& path, GstElement* sink) {
  GstRef<GstElement> owned(sink ? AsElement(gst_object_ref_sink(sink)) : nullptr);
  const std::vector<const char*> factories = FactoriesFor(path, &Installed);
  if (factories.empty() || !owned) return nullptr;

  GstRef<GstElement> pipeline(AsElement(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  std::vector<GstElement*> chain;  // owned by the pipeline once added
  auto add = [&](const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) return false;
    ConfigureElement(element);
    gst_bin_add(reinterpret_cast<GstBin*>(pipeline.get()), element);
    chain.push_back(element);
    return true;
  };
  if (!add("filesrc")) return nullptr;
  g_object_set(chain.back(), "location", path.c_str(), nullptr);
  for (const char* factory : factories)
    if (!add(factory)) return nullptr;
  if (!add("audioconvert") || !add("audioresample")) return nullptr;
  // The sink is no longer floating, so the bin takes a reference of its own; ours goes with
  // `owned`. Handing ours over instead would keep every song's sink, with its clock, pads and
  // ring buffer, alive for the rest of the process.
  gst_bin_add(reinterpret_cast<GstBin*>(pipeline.get()), owned.get());
  chain.push_back(sink);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i)
    if (!Link(chain[i], chain[i + 1])) return nullptr;
  return pipeline;
}

std::uint32_t TaggedBitrate(GstElement* pipeline) {
  guint bitrate = 0;
  const GstIteratorPtr sinks(gst_bin_iterate_sinks(reinterpret_cast<GstBin*>(pipeline)));
  OwnedValue item;
  while (gst_iterator_next(sinks.get(), item.get()) == GST_ITERATOR_OK) {
    auto* element = static_cast<GstElement*>(g_value_get_object(item.get()));
    if (GstRef<GstPad> pad{gst_element_get_static_pad(element, "sink")})
      gst_pad_sticky_events_foreach(pad.get(), &TakeBitrate, &bitrate);
    g_value_reset(item.get());
  }
  return bitrate;
}

}  // namespace brellow::gst
