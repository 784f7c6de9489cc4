#pragma once
// The media engine on one playbin per open medium. Internal to the GStreamer backend.
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/gstreamer/GstEngine.h"
#include "platform/gstreamer/GstHandles.h"

namespace brellow::gst {

class PlaybinEngine final : public plat::IMediaEngine {
 public:
  explicit PlaybinEngine(GstEngineOptions options);
  ~PlaybinEngine() override;
  PlaybinEngine(const PlaybinEngine&) = delete;
  PlaybinEngine& operator=(const PlaybinEngine&) = delete;

  void Open(const std::string& path, std::uintptr_t window) override;
  void Close() override;
  bool IsOpen() const override { return pipeline_ != nullptr; }
  bool HasVideo() const override { return hasVideo_; }
  plat::TMPModes Mode() const override;
  void Play() override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void Seek(std::int64_t ms) override;
  std::int64_t Position() const override;
  std::int64_t Length() const override;
  void SetWindow(std::uintptr_t window) override;
  void SetRenderRect(int left, int top, int width, int height) override;

 private:
  GstRef<GstElement> BuildPlaybin(const std::string& uri) const;
  GstElement* MakeSink(const std::string& factory) const;
  void WaitUntilPrerolled();
  void SettleState() const;

  // No loop of ours runs, so the bus is drained at the start of every call, reads included: the
  // program's watch reads the position and the length every second, which is soon enough to see
  // the end of a medium. That is why the reading calls change the mutable state below.
  void DrainBus() const;
  void ReachEnd(bool failed) const;
  std::int64_t QueryPosition() const;
  std::int64_t QueryDuration() const;  // -1 when the medium does not know it yet
  std::int64_t EstimateLength(const std::string& path) const;  // -1 when it cannot

  static GstBusSyncReply OnSyncMessage(GstBus* bus, GstMessage* message, gpointer self);

  const GstEngineOptions options_;
  GstRef<GstElement> pipeline_;
  GstRef<GstBus> bus_;
  // Read by the sync handler on a streaming thread when the video sink asks for a window.
  std::atomic<std::uintptr_t> window_{0};
  bool hasVideo_ = false;

  mutable plat::TMPModes mode_ = plat::TMPModes::mpNotReady;
  // Invariant: while atEnd_, Position() == Length() == endLength_.
  mutable bool atEnd_ = false;
  mutable std::int64_t endLength_ = 0;
  mutable std::int64_t lastPosition_ = 0;
  mutable std::int64_t lastDuration_ = -1;
  std::int64_t estimatedLength_ = -1;
  std::int64_t origin_ = 0;  // the medium's first timestamp, in ms
};

}  // namespace brellow::gst
