#include "platform/gstreamer/PlaybinEngine.h"

#include <gst/video/videooverlay.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/gstreamer/GstSetup.h"

namespace brellow::gst {

namespace {

constexpr std::int64_t kNsPerMs = 1000000;
// Opening a local file prerolls in well under a second; a medium that has neither prerolled nor
// failed after this long never will, and the GUI thread must not wait for ever.
constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;
// Pausing, stopping and seeking return when the sinks hold the new position.
constexpr GstClockTime kSettleTimeout = 3 * GST_SECOND;
// The length reported while the medium cannot tell it (some streams learn it only at their
// end): larger than any position, so nothing mistakes the medium for finished before it is.
constexpr std::int64_t kUnknownLength = std::numeric_limits<std::int64_t>::max();

using plat::EMCIDeviceError;
using plat::TMPModes;

std::string TextOf(GstMessage* error) {
  GError* raw = nullptr;
  gst_message_parse_error(error, &raw, nullptr);
  GErrorPtr owned(raw);
  return ErrorText(owned.get());
}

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
  // Called for every element playbin creates, on whichever thread plugs it; only fluiddec cares.
  if (FactoryName(element) != "fluiddec") return;
  if (SmallSoundfont() && HasProperty(element, "soundfont"))
    g_object_set(element, "soundfont", SmallSoundfont(), nullptr);
  if (HasProperty(element, "synth-gain")) g_object_set(element, "synth-gain", MidiGain, nullptr);
}

GstVideoOverlay* OverlayOf(GstElement* playbin) {
  // playbin forwards the overlay calls to whatever video sink it has plugged.
  if (!IsA(playbin, gst_video_overlay_get_type())) return nullptr;
  return reinterpret_cast<GstVideoOverlay*>(playbin);
}

}  // namespace

PlaybinEngine::PlaybinEngine(GstEngineOptions options) : options_(std::move(options)) {}

PlaybinEngine::~PlaybinEngine() {
  Close();
}

GstElement* PlaybinEngine::MakeSink(const std::string& factory) const {
  if (factory.empty()) return nullptr;  // playbin's own choice: the system's default sink
  GstElement* sink = gst_element_factory_make(factory.c_str(), nullptr);
  if (!sink) throw EMCIDeviceError(GstErrorMessage(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN));
  // A test sink such as fakesink consumes as fast as it can unless told to keep the clock, and
  // then no position would ever grow in real time.
  if (HasProperty(sink, "sync")) g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

GstRef<GstElement> PlaybinEngine::BuildPlaybin(const std::string& uri) const {
  GstElement* made = gst_element_factory_make("playbin", nullptr);
  if (!made) throw EMCIDeviceError(GstErrorMessage(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN));
  GstRef<GstElement> playbin(AsElement(gst_object_ref_sink(made)));
  g_object_set(playbin.get(), "uri", uri.c_str(), nullptr);
  // The sinks are floating; playbin takes them over.
  if (GstElement* sink = MakeSink(options_.audioSink))
    g_object_set(playbin.get(), "audio-sink", sink, nullptr);
  if (GstElement* sink = MakeSink(options_.videoSink))
    g_object_set(playbin.get(), "video-sink", sink, nullptr);
  g_signal_connect_data(playbin.get(), "element-setup",
                        reinterpret_cast<GCallback>(&OnElementSetup), nullptr, nullptr,
                        GConnectFlags{});
  return playbin;
}

void PlaybinEngine::Open(const std::string& path, std::uintptr_t window) {
  Close();
  GError* raw = nullptr;
  // Never a concatenation: the path may hold spaces, '#', '?', '%' or bytes that are not UTF-8,
  // all of which must be escaped, and a relative path must be made absolute.
  GCharPtr uri(gst_filename_to_uri(path.c_str(), &raw));
  GErrorPtr error(raw);
  if (!uri) throw EMCIDeviceError(ErrorText(error.get()));

  window_ = window;
  pipeline_ = BuildPlaybin(uri.get());
  bus_.reset(gst_element_get_bus(pipeline_.get()));
  gst_bus_set_sync_handler(bus_.get(), &PlaybinEngine::OnSyncMessage, this, nullptr);
  try {
    WaitUntilPrerolled();
  } catch (...) {
    Close();  // a failed open leaves nothing open, the pipeline torn down
    throw;
  }
  mode_ = TMPModes::mpStopped;
  // Some containers (MPEG program streams above all) keep their first timestamp as the start of
  // their timeline, so the prerolled position is not 0. That first timestamp is this medium's
  // start: positions and seeks are counted from it.
  origin_ = std::max<std::int64_t>(QueryPosition(), 0);
  lastDuration_ = QueryDuration();
  if (lastDuration_ < 0 && !hasVideo_) estimatedLength_ = EstimateLength(path);
}

std::int64_t PlaybinEngine::EstimateLength(const std::string& path) const {
  // MPEG audio without a frame-count header tells its duration only after playing a while. Its
  // bit rate is known from the first frame, and with the file's size that gives the length to
  // within the size of its tags; the end still reports the exact length when it comes.
  GstTagList* tags = nullptr;
  g_signal_emit_by_name(pipeline_.get(), "get-audio-tags", 0, &tags);
  if (!tags) return -1;
  guint bitrate = 0;
  const bool known = gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &bitrate) ||
                     gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &bitrate);
  gst_tag_list_unref(tags);
  std::error_code failed;
  const std::uintmax_t bytes = std::filesystem::file_size(path, failed);
  if (!known || bitrate == 0 || failed) return -1;
  return static_cast<std::int64_t>(bytes * 8000 / bitrate);
}

void PlaybinEngine::WaitUntilPrerolled() {
  if (gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    // The element that refused has posted its reason, or is about to.
    GstMessagePtr message(gst_bus_timed_pop_filtered(bus_.get(), GST_SECOND, GST_MESSAGE_ERROR));
    throw EMCIDeviceError(message ? TextOf(message.get()) : ErrorText(nullptr));
  }
  const auto types = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE);
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(kOpenTimeout / 1000);
  for (;;) {
    const gint64 left_us = std::max<gint64>(0, deadline - g_get_monotonic_time());
    GstMessagePtr message(gst_bus_timed_pop_filtered(bus_.get(), left_us * 1000, types));
    if (!message) throw EMCIDeviceError(ErrorText(nullptr));  // neither ready nor failed
    if (message->type == GST_MESSAGE_ERROR) throw EMCIDeviceError(TextOf(message.get()));
    break;  // ASYNC_DONE: only the pipeline itself posts it on the bus
  }
  gint audio = 0;
  gint video = 0;
  g_object_get(pipeline_.get(), "n-audio", &audio, "n-video", &video, nullptr);
  // Only subtitles or data: nothing this player could play or show.
  if (audio + video == 0)
    throw EMCIDeviceError(GstErrorMessage(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE));
  hasVideo_ = video > 0;
}

void PlaybinEngine::Close() {
  if (!pipeline_) return;
  // NULL stops and joins the streaming threads, so the sync handler cannot run any more, and
  // flushes the bus; dropping our references then frees every element and descriptor.
  gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
  bus_.reset();
  pipeline_.reset();
  hasVideo_ = false;
  mode_ = TMPModes::mpNotReady;
  atEnd_ = false;
  endLength_ = 0;
  lastPosition_ = 0;
  lastDuration_ = -1;
  estimatedLength_ = -1;
  origin_ = 0;
}

GstBusSyncReply PlaybinEngine::OnSyncMessage(GstBus* /*bus*/, GstMessage* message, gpointer self) {
  // Runs on whichever thread posts. The video sink asks for its window here, just before it
  // would open one of its own; answering later would be too late.
  if (gst_is_video_overlay_prepare_window_handle_message(message)) {
    const std::uintptr_t window = static_cast<PlaybinEngine*>(self)->window_.load();
    if (window != 0)
      gst_video_overlay_set_window_handle(reinterpret_cast<GstVideoOverlay*>(message->src), window);
    gst_message_unref(message);
    return GST_BUS_DROP;
  }
  // Keep only what the GUI thread acts on; tags, state changes and QoS would otherwise pile up
  // on the bus between two reads.
  switch (message->type) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_CLOCK_LOST:
      return GST_BUS_PASS;
    default:
      gst_message_unref(message);
      return GST_BUS_DROP;
  }
}

void PlaybinEngine::DrainBus() const {
  if (!bus_) return;
  while (GstMessagePtr message{gst_bus_pop(bus_.get())}) {
    switch (message->type) {
      case GST_MESSAGE_EOS:
        ReachEnd(false);
        break;
      case GST_MESSAGE_ERROR:
        // A medium that breaks while it plays ends there, as if it had reached its end: the
        // program's watch then moves on instead of failing on every tick.
        ReachEnd(true);
        break;
      case GST_MESSAGE_CLOCK_LOST:
        // The audio sink changed its clock: a trip through PAUSED makes the pipeline pick a new
        // one.
        if (mode_ == TMPModes::mpPlaying) {
          gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
          gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
        }
        break;
      default:
        break;
    }
  }
}

void PlaybinEngine::ReachEnd(bool failed) const {
  if (!atEnd_) {
    const std::int64_t position = QueryPosition();
    const std::int64_t duration = QueryDuration();
    if (position >= 0) lastPosition_ = position;
    if (duration >= 0) lastDuration_ = duration;
    // The duration may have been an estimate; the end is wherever playing actually stopped, or
    // the known duration when that is further. Either way position and length agree from now on.
    endLength_ = lastDuration_ >= 0 ? std::max(lastDuration_, lastPosition_) : lastPosition_;
    atEnd_ = true;
  }
  mode_ = TMPModes::mpStopped;
  // After a failure the streaming threads are stopped; READY releases the decoders, and a later
  // Seek(0) restarts from the beginning. After a clean end PAUSED keeps everything for a replay.
  gst_element_set_state(pipeline_.get(), failed ? GST_STATE_READY : GST_STATE_PAUSED);
}

std::int64_t PlaybinEngine::QueryPosition() const {
  gint64 ns = 0;
  if (!gst_element_query_position(pipeline_.get(), GST_FORMAT_TIME, &ns) || ns < 0) return -1;
  return std::max<std::int64_t>(ns / kNsPerMs - origin_, 0);
}

std::int64_t PlaybinEngine::QueryDuration() const {
  gint64 ns = 0;
  if (!gst_element_query_duration(pipeline_.get(), GST_FORMAT_TIME, &ns) || ns < 0) return -1;
  return ns / kNsPerMs;
}

void PlaybinEngine::SettleState() const {
  gst_element_get_state(pipeline_.get(), nullptr, nullptr, kSettleTimeout);
}

plat::TMPModes PlaybinEngine::Mode() const {
  DrainBus();
  return mode_;
}

void PlaybinEngine::Play() {
  if (!pipeline_) return;
  DrainBus();
  if (atEnd_) return;  // nothing is left to play; the caller rewinds first
  gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  mode_ = TMPModes::mpPlaying;
}

void PlaybinEngine::Pause() {
  if (!pipeline_) return;
  DrainBus();
  if (mode_ != TMPModes::mpPlaying) return;
  gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
  SettleState();
  mode_ = TMPModes::mpPaused;
}

void PlaybinEngine::Resume() {
  if (!pipeline_) return;
  DrainBus();
  if (mode_ != TMPModes::mpPaused) return;
  gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  mode_ = TMPModes::mpPlaying;
}

void PlaybinEngine::Stop() {
  if (!pipeline_) return;
  DrainBus();
  if (atEnd_) return;  // already stopped at the end
  // PAUSED, not READY or NULL: the medium stays open at the position where it stopped.
  gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
  SettleState();
  mode_ = TMPModes::mpStopped;
}

void PlaybinEngine::Seek(std::int64_t ms) {
  if (!pipeline_) return;
  // An end reached before the seek is taken now, so that it cannot be read as the end of the
  // new position later. (One posted in the microseconds between here and the seek still could.)
  DrainBus();
  ms = std::max<std::int64_t>(ms, 0);
  GstState state = GST_STATE_VOID_PENDING;
  gst_element_get_state(pipeline_.get(), &state, nullptr, 0);
  const bool sought = state >= GST_STATE_PAUSED &&
                      gst_element_seek_simple(
                          pipeline_.get(), GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          (ms + origin_) * kNsPerMs);
  if (!sought) {
    // After a failure, or on a medium that cannot seek, the start can still be reached by
    // starting the pipeline over.
    if (ms != 0) return;
    gst_element_set_state(pipeline_.get(), GST_STATE_READY);
    gst_element_set_state(pipeline_.get(),
                          mode_ == TMPModes::mpPlaying ? GST_STATE_PLAYING : GST_STATE_PAUSED);
  }
  atEnd_ = false;
  lastPosition_ = ms;
  SettleState();
}

std::int64_t PlaybinEngine::Position() const {
  if (!pipeline_) return 0;
  DrainBus();
  if (atEnd_) return endLength_;
  const std::int64_t position = QueryPosition();
  if (position >= 0) lastPosition_ = position;
  // Invariant: before the end the position stays below the length, even where the length is an
  // estimate that playing has overrun; only the end itself makes them equal.
  return std::min(lastPosition_, Length() - 1);
}

std::int64_t PlaybinEngine::Length() const {
  if (!pipeline_) return 0;
  DrainBus();
  if (atEnd_) return endLength_;
  const std::int64_t duration = QueryDuration();
  if (duration >= 0) lastDuration_ = duration;
  if (lastDuration_ < 0) return estimatedLength_ >= 0 ? estimatedLength_ : kUnknownLength;
  return std::max<std::int64_t>(lastDuration_, 1);
}

void PlaybinEngine::SetWindow(std::uintptr_t window) {
  window_ = window;
  if (!pipeline_) return;
  // 0 hands the picture back to the sink, which then opens a window of its own where it can.
  if (GstVideoOverlay* overlay = OverlayOf(pipeline_.get())) {
    gst_video_overlay_set_window_handle(overlay, window);
    gst_video_overlay_expose(overlay);
  }
}

void PlaybinEngine::SetRenderRect(int left, int top, int width, int height) {
  if (!pipeline_) return;
  if (GstVideoOverlay* overlay = OverlayOf(pipeline_.get())) {
    gst_video_overlay_set_render_rectangle(overlay, left, top, width, height);
    gst_video_overlay_expose(overlay);
  }
}

}  // namespace brellow::gst
