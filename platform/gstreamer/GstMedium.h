#pragma once
// One medium on one pipeline, driven only from the engine thread: every call here may block as
// long as GStreamer does. A kind whose decoding chain is known plays on that fixed chain
// (LightChain.h); everything else, and whatever that chain cannot play, on playbin. Internal to
// the GStreamer backend.
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Medium.h"
#include "platform/gstreamer/BusMailbox.h"
#include "platform/gstreamer/GstEngine.h"
#include "platform/gstreamer/GstHandles.h"

namespace brellow::gst {

using plat::MediumReport;

// The contract of each call is IMedium's (platform/Medium.h).
class GstMedium final : public plat::PlayheadMedium {
 public:
  GstMedium(GstEngineOptions options, plat::MediumWake wake);
  ~GstMedium() override;
  GstMedium(const GstMedium&) = delete;
  GstMedium& operator=(const GstMedium&) = delete;

  // Closes what is open, then opens the file, ready at its start, stopped; gives up at `until`.
  // Throws EMCIDeviceError with nothing open afterwards.
  void Open(const std::string& path, std::uintptr_t window, EngineClock::time_point until) override;
  void Close() override;  // no-op when nothing is open
  void Play() override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void Seek(std::int64_t ms) override;
  void SetWindow(std::uintptr_t window) override;
  void SetRenderRect(int left, int top, int width, int height) override;

  // The bus messages the streaming threads posted, in the order they came.
  void TakeNotices() override;
  // While playing: takes the position (and a length not yet known), and ends a medium whose
  // sinks have been given no buffer for Playhead::StallTimeout (a decoder that hangs, or that
  // broke on a file while the clock, and with it the position, runs on), as at its end.
  void Poll(EngineClock::time_point now) override;
  // Stopped, or at its end, for options.restAfter: the pipeline goes, and the playhead stays.
  EngineClock::time_point RestAt() const override { return restAt_; }
  void Rest() override;

 private:
  // A bus message of this medium, taken as it arrived.
  void Handle(const BusMailbox::BusMessage& message);
  // Builds the pipeline for `path` and waits until it is ready at its start: the kind's fixed
  // chain when `chainFirst` and it has one, else (or when the chain cannot play it) playbin.
  // Throws EMCIDeviceError with nothing open afterwards.
  void Build(const std::string& path, bool chainFirst, EngineClock::time_point until);
  // A rested medium's pipeline again, at the playhead's position; nothing when not rested.
  // Throws EMCIDeviceError with nothing open afterwards.
  void Wake();
  // Stops and frees the pipeline, keeping the playhead and the choices of this open.
  void DropPipeline();
  void RestLater();
  GstRef<GstElement> BuildPlaybin(const std::string& uri) const;
  GstElement* MakeSink(const std::string& factory) const;
  std::string DefaultedAudioSink() const;
  // Makes `pipeline` this medium's and waits until it is ready at its start; gives up at `until`.
  // Throws EMCIDeviceError with nothing open afterwards.
  void Start(GstRef<GstElement> pipeline, bool playbin, EngineClock::time_point until);
  void WaitUntilPrerolled(EngineClock::time_point until);
  // Play, Pause, Resume and Stop: when `allowed`, moves the pipeline to `target` and the medium
  // to `mode`. Into PAUSED it returns once the sinks hold the position, and takes it.
  void ChangeState(bool allowed, GstState target, plat::TMPModes mode);
  void SettleState() const;
  void ReachEnd(bool failed);
  std::int64_t QueryPosition() const;
  std::int64_t QueryDuration() const;                          // -1 while unknown
  std::int64_t EstimateLength(const std::string& path) const;  // -1 when it cannot

  // Notes the time of every buffer that reaches one of the pipeline's sinks.
  void WatchSinks();

  static GstBusSyncReply OnSyncMessage(GstBus* bus, GstMessage* message, gpointer self);
  static GstPadProbeReturn OnSinkBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);

  const GstEngineOptions options_;
  BusMailbox mailbox_;
  GstRef<GstElement> pipeline_;
  GstRef<GstBus> bus_;
  // Read by the sync handler on streaming threads: the window the video sink asks for, and which
  // open the messages it forwards belong to.
  std::atomic<std::uintptr_t> window_{0};
  std::atomic<std::uint64_t> opened_{0};
  // The open medium's file, and whether its pipeline was let go while it sat stopped (Rest).
  std::string path_;
  bool rested_ = false;
  EngineClock::time_point restAt_ = EngineClock::time_point::max();
  // The render rectangle last asked for, given again to a pipeline built after a rest.
  struct RenderRect {
    int left, top, width, height;
  };
  std::optional<RenderRect> renderRect_;
  bool playbin_ = false;  // else a fixed chain of known elements (LightChain.h)
  bool hasVideo_ = false;  // what the last preroll found; the playhead keeps it while open
  std::int64_t origin_ = 0;  // the medium's first timestamp, in ms
  // When a buffer last reached a sink (EngineClock ticks), and the furthest stream time any
  // buffer reached (ns, -1 before the first); written by the streaming threads.
  std::atomic<std::int64_t> lastBuffer_{0};
  std::atomic<std::int64_t> fedUpTo_{-1};
};

}  // namespace brellow::gst
