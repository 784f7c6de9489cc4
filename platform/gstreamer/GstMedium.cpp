#include "platform/gstreamer/GstMedium.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/gstreamer/GstSetup.h"
#include "platform/gstreamer/LightChain.h"
#include "platform/gstreamer/MediaCheck.h"
#include "platform/gstreamer/VideoOverlay.h"

namespace brellow::gst {

namespace {

constexpr std::int64_t NsPerMs = 1000000;
// Pausing, stopping and seeking return when the sinks hold the new position. Below the owner's
// 2 s deadline, so that a merely slow sink does not cost the whole engine thread.
constexpr GstClockTime SettleTimeout = 1500 * GST_MSECOND;

using plat::EMCIDeviceError;
using plat::TMPModes;

std::string TextOf(GstMessage* error) {
  GError* raw = nullptr;
  gst_message_parse_error(error, &raw, nullptr);
  GErrorPtr owned(raw);
  return ErrorText(owned.get());
}

std::int64_t Ticks(EngineClock::time_point at) {
  return at.time_since_epoch().count();
}

// Every sink of the pipeline, however deep inside its bins (playbin keeps its sinks in playsink).
std::vector<GstRef<GstElement>> SinksOf(GstElement* pipeline) {
  std::vector<GstRef<GstElement>> sinks;
  GstIterator* all = gst_bin_iterate_recurse(reinterpret_cast<GstBin*>(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(all, &item) == GST_ITERATOR_OK) {
    auto* element = static_cast<GstElement*>(g_value_get_object(&item));
    const bool sink = (reinterpret_cast<GstObject*>(element)->flags & GST_ELEMENT_FLAG_SINK) != 0;
    if (sink && !IsA(element, gst_bin_get_type()))
      sinks.emplace_back(AsElement(gst_object_ref(element)));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(all);
  return sinks;
}

// An error or a warning, with the element that posted it, when diagnostics are on.
void Log(GstMessage* message) {
  if (!plat::DiagnosticsOn()) return;
  GError* raw = nullptr;
  GCharPtr debug;
  gchar* rawDebug = nullptr;
  const bool error = message->type == GST_MESSAGE_ERROR;
  if (error)
    gst_message_parse_error(message, &raw, &rawDebug);
  else
    gst_message_parse_warning(message, &raw, &rawDebug);
  const GErrorPtr owned(raw);
  debug.reset(rawDebug);
  GCharPtr source(message->src ? gst_object_get_path_string(message->src) : nullptr);
  plat::Diagnose(std::string("gstreamer: ") + (error ? "error" : "warning") + " from " +
                 (source ? source.get() : "?") + ": " + ErrorText(owned.get()) +
                 (debug ? std::string(" (") + debug.get() + ")" : std::string()));
}

}  // namespace

GstMedium::GstMedium(GstEngineOptions options, plat::MediumWake wake)
    : options_(std::move(options)), mailbox_(std::move(wake)) {}

GstMedium::~GstMedium() {
  try {
    Close();
  } catch (...) {
    // Only memory can run out here; what GStreamer still holds goes with the process.
  }
}

std::string GstMedium::DefaultedAudioSink() const {
  // The sink playbin would pick: the highest-ranked audio sink that opens.
  return options_.audioSink.empty() ? "autoaudiosink" : options_.audioSink;
}

GstElement* GstMedium::MakeSink(const std::string& factory) const {
  if (factory.empty()) return nullptr;  // playbin's own choice: the system's default sink
  GstElement* sink = gst_element_factory_make(factory.c_str(), nullptr);
  if (!sink) throw EMCIDeviceError(GstErrorMessage(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN));
  // A test sink such as fakesink consumes as fast as it can unless told to keep the clock, and
  // then no position would ever grow in real time.
  if (HasProperty(sink, "sync")) g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

GstRef<GstElement> GstMedium::BuildPlaybin(const std::string& uri) const {
  GstElement* made = gst_element_factory_make("playbin", nullptr);
  if (!made) throw EMCIDeviceError(GstErrorMessage(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN));
  GstRef<GstElement> playbin(AsElement(gst_object_ref_sink(made)));
  g_object_set(playbin.get(), "uri", uri.c_str(), nullptr);
  // The sinks are floating; playbin takes them over.
  if (GstElement* sink = MakeSink(options_.audioSink))
    g_object_set(playbin.get(), "audio-sink", sink, nullptr);
  if (GstElement* sink = MakeSink(options_.videoSink))
    g_object_set(playbin.get(), "video-sink", sink, nullptr);
  ConnectElementSetup(playbin.get());
  return playbin;
}

void GstMedium::Open(const std::string& path, std::uintptr_t window,
                     EngineClock::time_point until) {
  Close();
  window_ = window;
  Build(path, options_.lightChains, until);
  path_ = path;
  plat::Diagnose("gstreamer: " + path + ": " +
                 (playbin_ ? std::string("playbin") : "fixed chain " + LightChainFor(path)));
  // Some containers (MPEG program streams above all) keep their first timestamp as the start of
  // their timeline, so the prerolled position is not 0. That first timestamp is this medium's
  // start: positions and seeks are counted from it.
  origin_ = std::max<std::int64_t>(QueryPosition(), 0);
  playhead_.Open(QueryDuration(), hasVideo_);
  if (playhead_.Length() < 0 && !hasVideo_) playhead_.EstimateLength(EstimateLength(path));
  RestLater();
  // Prerolling frees what was needed only on the way (fluidsynth's soundfont parse), which would
  // otherwise stay resident for the whole song.
  ReleaseFreedMemory();
}

void GstMedium::Build(const std::string& path, bool chainFirst, EngineClock::time_point until) {
  // Files that a decoder would read whole into memory beyond their kind's bound, or divide by
  // zero with, are refused here, before GStreamer reads them, as any file no decoder can play.
  const auto refuse = [] {
    throw EMCIDeviceError(GstErrorMessage(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE));
  };
  if (CheckBeforeOpen(path) != Refusal::None) refuse();
  bool started = false;
  const std::string factories = chainFirst ? LightChainFor(path) : std::string();
  // The MPEG audio parser would search a file without a frame near its start to its end before
  // it fails; playbin's typefinders tell at once what such a file is, if anything.
  const bool chainCanStart =
      factories.find("mpegaudioparse") == std::string::npos || MpegAudioFrameNearStart(path);
  if (!factories.empty() && chainCanStart) {
    // Half the time left: a chain that neither prerolls nor fails by then leaves playbin the
    // other half. A file the chain cannot play (misnamed, damaged) fails in milliseconds.
    const auto now = EngineClock::now();
    try {
      if (GstRef<GstElement> chain = BuildLightChain(path, MakeSink(DefaultedAudioSink())))
        Start(std::move(chain), false, now + (until - now) / 2);
      started = pipeline_ != nullptr;
    } catch (const EMCIDeviceError&) {
      // playbin typefinds the file and tells what is wrong with it, if anything is.
    }
  }
  if (started) return;
  // playbin decides by the content, whatever the name says.
  if (CheckContentBeforeTypefinding(path) != Refusal::None) refuse();
  GError* raw = nullptr;
  // Never a concatenation: the path may hold spaces, '#', '?', '%' or bytes that are not
  // UTF-8, all of which must be escaped, and a relative path must be made absolute.
  GCharPtr uri(gst_filename_to_uri(path.c_str(), &raw));
  GErrorPtr error(raw);
  if (!uri) throw EMCIDeviceError(ErrorText(error.get()));
  Start(BuildPlaybin(uri.get()), true, until);
}

void GstMedium::Start(GstRef<GstElement> pipeline, bool playbin, EngineClock::time_point until) {
  ++opened_;  // messages of a pipeline given up before this one are stale from here on
  pipeline_ = std::move(pipeline);
  playbin_ = playbin;
  bus_.reset(gst_element_get_bus(pipeline_.get()));
  gst_bus_set_sync_handler(bus_.get(), &GstMedium::OnSyncMessage, this, nullptr);
  try {
    WaitUntilPrerolled(until);
  } catch (...) {
    Close();  // a failed open leaves nothing open, the pipeline torn down
    throw;
  }
}

std::int64_t GstMedium::EstimateLength(const std::string& path) const {
  // MPEG audio without a frame-count header tells its duration only after playing a while. Its
  // bit rate is known from the first frame, and with the file's size that gives the length to
  // within the size of its tags; the end still reports the exact length when it comes.
  guint bitrate = 0;
  if (playbin_) {
    GstTagList* raw = nullptr;
    g_signal_emit_by_name(pipeline_.get(), "get-audio-tags", 0, &raw);
    const GstTagListPtr tags(raw);
    if (!tags) return -1;
    if (!gst_tag_list_get_uint(tags.get(), GST_TAG_BITRATE, &bitrate))
      gst_tag_list_get_uint(tags.get(), GST_TAG_NOMINAL_BITRATE, &bitrate);
  } else {
    bitrate = TaggedBitrate(pipeline_.get());
  }
  std::error_code failed;
  const std::uintmax_t bytes = std::filesystem::file_size(path, failed);
  if (bitrate == 0 || failed) return -1;
  return static_cast<std::int64_t>(bytes * 8000 / bitrate);
}

void GstMedium::WaitUntilPrerolled(EngineClock::time_point until) {
  // A source that blocks on opening (a FIFO without a writer, a stalled mount) blocks right here;
  // the owner's deadline covers that, and this thread is then given up.
  if (gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    // The element that refused has posted its reason, or is about to.
    GstMessagePtr message(mailbox_.WaitMessage(
        opened_, GST_MESSAGE_ERROR, std::min(until, EngineClock::now() + std::chrono::seconds(1))));
    throw EMCIDeviceError(message ? TextOf(message.get()) : ErrorText(nullptr));
  }
  const auto types = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE);
  GstMessagePtr message(mailbox_.WaitMessage(opened_, types, until));
  if (!message) throw EMCIDeviceError(ErrorText(nullptr));  // neither ready nor failed
  if (message->type == GST_MESSAGE_ERROR) throw EMCIDeviceError(TextOf(message.get()));
  // ASYNC_DONE: only the pipeline itself posts it on the bus. Every sink exists by now.
  WatchSinks();
  if (!playbin_) return;  // a fixed chain holds one audio stream and no picture
  gint audio = 0;
  gint video = 0;
  g_object_get(pipeline_.get(), "n-audio", &audio, "n-video", &video, nullptr);
  // Only subtitles or data: nothing this player could play or show.
  if (audio + video == 0)
    throw EMCIDeviceError(GstErrorMessage(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE));
  hasVideo_ = video > 0;
}

void GstMedium::DropPipeline() {
  if (!pipeline_) return;
  // NULL stops and joins the streaming threads, so the sync handler cannot run any more;
  // dropping our references then frees every element and descriptor.
  gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
  bus_.reset();
  pipeline_.reset();
  // The streaming threads just ended; what their allocator arenas still hold goes back now,
  // not whenever a later allocation happens to trim them.
  ReleaseFreedMemory();
}

void GstMedium::Close() {
  DropPipeline();
  path_.clear();
  rested_ = false;
  restAt_ = EngineClock::time_point::max();
  renderRect_.reset();
  playbin_ = false;
  hasVideo_ = false;
  playhead_.Close();
  origin_ = 0;
}

void GstMedium::RestLater() {
  restAt_ = EngineClock::now() + options_.restAfter;
}

void GstMedium::Rest() {
  restAt_ = EngineClock::time_point::max();
  // Paused keeps its pipeline: a resume must continue at once, from the very sample.
  if (!pipeline_ || playhead_.Mode() != TMPModes::mpStopped) return;
  DropPipeline();
  rested_ = true;
  plat::Diagnose("gstreamer: " + path_ + ": stopped, its pipeline let go");
}

void GstMedium::Wake() {
  if (!rested_) return;
  // Below the owner's deadline for a call, as every other wait of a call.
  const auto until = EngineClock::now() + std::chrono::nanoseconds(SettleTimeout);
  const plat::Playhead kept = playhead_;
  const bool video = hasVideo_;
  const std::string path = path_;
  rested_ = false;
  // The path this medium took when it opened: a chain that could not play the file then
  // cannot now either.
  try {
    Build(path, !playbin_, until);
  } catch (...) {
    Close();  // the file went or changed meanwhile: nothing is open afterwards
    throw;
  }
  playhead_ = kept;
  hasVideo_ = video;
  origin_ = std::max<std::int64_t>(QueryPosition(), 0);
  if (kept.Position() > 0) {
    gst_element_seek_simple(
        pipeline_.get(), GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        (kept.Position() + origin_) * NsPerMs);
    SettleState();
  }
  if (renderRect_) {
    const RenderRect rect = *renderRect_;
    SetRenderRect(rect.left, rect.top, rect.width, rect.height);
  }
  ReleaseFreedMemory();
}

void GstMedium::WatchSinks() {
  lastBuffer_ = Ticks(EngineClock::now());
  fedUpTo_ = -1;
  for (const GstRef<GstElement>& sink : SinksOf(pipeline_.get())) {
    GstRef<GstPad> pad(gst_element_get_static_pad(sink.get(), "sink"));
    if (!pad) continue;
    // Lives as long as the pad, which goes with the pipeline in Close, before this medium does.
    gst_pad_add_probe(
        pad.get(),
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        &GstMedium::OnSinkBuffer, this, nullptr);
  }
}

GstPadProbeReturn GstMedium::OnSinkBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
  // A streaming thread: only when the latest buffer came, and up to where in the stream it
  // reaches, are kept.
  auto* medium = static_cast<GstMedium*>(self);
  medium->lastBuffer_.store(Ticks(EngineClock::now()), std::memory_order_relaxed);
  GstBuffer* buffer = nullptr;
  if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
    buffer = static_cast<GstBuffer*>(info->data);
  } else if (auto* list = static_cast<GstBufferList*>(info->data);
             list && gst_buffer_list_length(list) > 0) {
    buffer = gst_buffer_list_get(list, gst_buffer_list_length(list) - 1);
  }
  if (!buffer || buffer->pts == GST_CLOCK_TIME_NONE) return GST_PAD_PROBE_OK;
  const GstClockTime end =
      buffer->pts + (buffer->duration == GST_CLOCK_TIME_NONE ? 0 : buffer->duration);
  if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, end);
    if (streamTime != GST_CLOCK_TIME_NONE) {
      const auto at = static_cast<std::int64_t>(streamTime);
      std::int64_t was = medium->fedUpTo_.load(std::memory_order_relaxed);
      while (at > was && !medium->fedUpTo_.compare_exchange_weak(was, at)) {
      }
    }
    gst_event_unref(event);
  }
  return GST_PAD_PROBE_OK;
}

GstBusSyncReply GstMedium::OnSyncMessage(GstBus* /*bus*/, GstMessage* message, gpointer self) {
  auto* medium = static_cast<GstMedium*>(self);
  // Runs on whichever thread posts. The video sink asks for its window here, just before it
  // would open one of its own; answering later would be too late.
  if (IsPrepareWindowHandle(message)) {
    const std::uintptr_t window = medium->window_.load();
    if (window != 0) SetWindowHandle(OverlayOf(AsElement(message->src)), window);
    gst_message_unref(message);
    return GST_BUS_DROP;
  }
  if (message->type == GST_MESSAGE_WARNING || message->type == GST_MESSAGE_ERROR) Log(message);
  switch (message->type) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_CLOCK_LOST:
      // Straight to the engine thread, which takes it as soon as it is not inside a call.
      medium->mailbox_.PostMessage(medium->opened_, message);
      return GST_BUS_DROP;
    default:
      gst_message_unref(message);  // tags, state changes, QoS: nothing this player acts on
      return GST_BUS_DROP;
  }
}

void GstMedium::TakeNotices() {
  for (const auto& message : mailbox_.TakeAll()) Handle(message);
}

void GstMedium::Handle(const BusMailbox::BusMessage& message) {
  if (!pipeline_ || message.medium != opened_) return;  // from a medium closed since
  switch (message.message->type) {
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
      if (playhead_.Playing()) {
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
      }
      break;
    default:
      break;
  }
}

void GstMedium::Poll(EngineClock::time_point now) {
  if (!pipeline_ || !playhead_.Playing()) return;
  const std::int64_t position = QueryPosition();
  if (position >= 0) playhead_.TakePosition(position);
  // Only while unknown: MPEG audio without a frame-count header learns it as it plays.
  if (playhead_.Length() < 0) playhead_.TakeLength(QueryDuration());
  // What reaches the sinks, not the position alone: the position follows the clock, which runs
  // on while a broken decoder gives the sinks nothing. A sink that holds a buffer due later (a
  // gap in the stream's timestamps) is waiting, not starved: the clock must have passed all
  // that reached the sinks too.
  const auto fed =
      EngineClock::time_point(EngineClock::duration(lastBuffer_.load(std::memory_order_relaxed)));
  gint64 clock = 0;
  const bool pastAllFed = !gst_element_query_position(pipeline_.get(), GST_FORMAT_TIME, &clock) ||
                          clock >= fedUpTo_.load(std::memory_order_relaxed);
  playhead_.Progressed(fed);
  if (playhead_.Stalled(now) && pastAllFed) ReachEnd(false);
}

void GstMedium::ReachEnd(bool failed) {
  if (!playhead_.AtEnd()) {
    // The length may have been an estimate, or too short: the end is where playing stopped.
    const std::int64_t duration = QueryDuration();
    if (duration >= 0) playhead_.TakeLength(duration);
    playhead_.ReachEnd(QueryPosition());
  }
  playhead_.ReachEnd();  // already there: only the mode
  // After a failure the streaming threads are stopped; READY releases the decoders, and a later
  // Seek(0) restarts from the beginning. After a clean end PAUSED keeps everything for a replay
  // until the medium rests.
  gst_element_set_state(pipeline_.get(), failed ? GST_STATE_READY : GST_STATE_PAUSED);
  RestLater();
}

std::int64_t GstMedium::QueryPosition() const {
  gint64 ns = 0;
  if (!gst_element_query_position(pipeline_.get(), GST_FORMAT_TIME, &ns) || ns < 0) return -1;
  return std::max<std::int64_t>(ns / NsPerMs - origin_, 0);
}

std::int64_t GstMedium::QueryDuration() const {
  gint64 ns = 0;
  if (!gst_element_query_duration(pipeline_.get(), GST_FORMAT_TIME, &ns) || ns < 0) return -1;
  return ns / NsPerMs;
}

void GstMedium::SettleState() const {
  gst_element_get_state(pipeline_.get(), nullptr, nullptr, SettleTimeout);
}

void GstMedium::ChangeState(bool allowed, GstState target, TMPModes mode) {
  if (!pipeline_ || !allowed) return;
  gst_element_set_state(pipeline_.get(), target);
  if (target == GST_STATE_PAUSED) {
    SettleState();
    const std::int64_t position = QueryPosition();
    if (position >= 0) playhead_.TakePosition(position);
  }
  playhead_.Enter(mode, EngineClock::now());  // a stall is counted from here
  if (mode == TMPModes::mpStopped)
    RestLater();
  else
    restAt_ = EngineClock::time_point::max();
}

void GstMedium::Play() {
  if (playhead_.AtEnd()) return;  // at the end: rewind first
  Wake();
  ChangeState(true, GST_STATE_PLAYING, TMPModes::mpPlaying);
}

void GstMedium::Pause() {
  ChangeState(playhead_.Playing(), GST_STATE_PAUSED, TMPModes::mpPaused);
}

void GstMedium::Resume() {
  ChangeState(playhead_.Mode() == TMPModes::mpPaused, GST_STATE_PLAYING, TMPModes::mpPlaying);
}

void GstMedium::Stop() {
  // PAUSED, not READY or NULL: the medium stays open at the position where it stopped.
  ChangeState(!playhead_.AtEnd(), GST_STATE_PAUSED, TMPModes::mpStopped);
}

void GstMedium::Seek(std::int64_t ms) {
  ms = std::max<std::int64_t>(ms, 0);
  if (rested_) {
    // Taken where the pipeline is built again.
    playhead_.SoughtTo(ms, EngineClock::now());
    return;
  }
  if (!pipeline_) return;
  GstState state = GST_STATE_VOID_PENDING;
  gst_element_get_state(pipeline_.get(), &state, nullptr, 0);
  const bool sought = state >= GST_STATE_PAUSED &&
                      gst_element_seek_simple(
                          pipeline_.get(), GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          (ms + origin_) * NsPerMs);
  if (!sought) {
    // After a failure, or on a medium that cannot seek, the start can still be reached by
    // starting the pipeline over.
    if (ms != 0) return;
    gst_element_set_state(pipeline_.get(), GST_STATE_READY);
    gst_element_set_state(pipeline_.get(),
                          playhead_.Playing() ? GST_STATE_PLAYING : GST_STATE_PAUSED);
  }
  playhead_.SoughtTo(ms, EngineClock::now());
  SettleState();
}

void GstMedium::SetWindow(std::uintptr_t window) {
  window_ = window;
  if (!pipeline_) return;
  // 0 hands the picture back to the sink, which then opens a window of its own where it can.
  // playbin forwards the overlay's calls to whatever video sink it has plugged.
  if (gpointer overlay = OverlayOf(pipeline_.get())) {
    SetWindowHandle(overlay, window);
    Expose(overlay);
  }
}

void GstMedium::SetRenderRect(int left, int top, int width, int height) {
  renderRect_ = RenderRect{left, top, width, height};
  if (!pipeline_) return;
  if (gpointer overlay = OverlayOf(pipeline_.get())) {
    SetRenderRectangle(overlay, left, top, width, height);
    Expose(overlay);
  }
}

}  // namespace brellow::gst
