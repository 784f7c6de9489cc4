#pragma once
// One medium on the Media Control Interface (winmm), driven only from the engine thread of the
// threaded engine (platform/ThreadedEngine.h): every call here may block as long as the MCI
// driver does, and the owner never waits for it longer than its deadline.
//
// The end of a song is found by asking, not by being told: while the medium plays, Poll() reads
// the device's mode and position (MCI_STATUS) every PollInterval of the engine; the program's
// own watch looks only once a second, so a tenth of a second of polling loses nothing. Pictures
// are drawn only into windows of the engine thread, which answers their messages while it waits
// (MciWindows.h).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Medium.h"
#include "platform/ThreadedEngine.h"
#include "platform/win32/MciWindows.h"

namespace brellow::win32 {

using plat::EngineClock;
using plat::MediumReport;

// The contract of each call is IMedium's (platform/Medium.h). Positions and lengths are in
// milliseconds: the device's time format is set so as soon as it opens.
class MciMedium final : public plat::PlayheadMedium {
 public:
  // On the engine thread, which it joins to COM's multithreaded apartment for its lifetime (see
  // MciMedium.cpp).
  MciMedium();
  ~MciMedium() override;
  MciMedium(const MciMedium&) = delete;
  MciMedium& operator=(const MciMedium&) = delete;

  // Closes the open device, then opens the file on the device MCI picks by its extension, not
  // shareable. Throws EMCIDeviceError with MCI's text for the error ("Unknown error code" where
  // MCI has none); nothing is open afterwards.
  void Open(const std::string& path, std::uintptr_t window, EngineClock::time_point until) override;
  void Close() override;
  void Play() override;
  void Pause() override;
  // Resumes; a device that refuses to resume plays from where it is instead.
  void Resume() override;
  void Stop() override;
  void Seek(std::int64_t ms) override;
  void SetWindow(std::uintptr_t window) override;
  void SetRenderRect(int left, int top, int width, int height) override;

  // Nothing is posted to this medium (it polls); handles the messages its devices' windows got.
  void TakeNotices() override;
  // While playing: the position, and the end once the device has stopped by itself.
  void Poll(EngineClock::time_point now) override;

 private:
  // The device's mode (MCI_MODE_*), 0 when it cannot tell.
  std::uint32_t DeviceMode() const;
  // The position in milliseconds, -1 when the device cannot tell.
  std::int64_t DevicePosition() const;
  std::int64_t DeviceLength() const;
  bool DrawsPictures() const;
  void ApplyWindow();
  void ReachEnd(std::int64_t position);

  std::uint32_t device_ = 0;  // MCIDEVICEID; 0 while nothing is open
  // The display the owner gave (a window of its thread), 0 for the device's own window.
  std::uintptr_t window_ = 0;
  // While a picture goes into the display: the window of this thread inside it that holds it.
  std::unique_ptr<VideoHost> host_;
  bool comJoined_ = false;
  // Where the next Play starts, for a device that cannot seek there itself; -1: where it is.
  std::int64_t playFrom_ = -1;
  // Polls in a row that found the device stopped while it should play (see Poll).
  int stoppedPolls_ = 0;
};

// MCI's own text for an MCI error code, or "Unknown error code" where MCI has none.
std::string MciErrorText(std::uint32_t error);

// An MciMedium in the threaded engine. `post` carries what the engine thread learns between
// calls to the owner's thread; empty: it is taken over at once, behind a lock. The engine thread
// sleeps answering its windows (CreateMessageSleep), and the owner's thread waits for every call
// answering what is sent to its own (CreateSentMessageWait): made on the thread whose windows the
// devices may talk to, the GUI thread.
std::unique_ptr<plat::IMediaEngine> CreateMciEngine(plat::PostToOwner post = {},
                                                    plat::EngineDeadlines deadlines = {});

}  // namespace brellow::win32
