#pragma once
// What a media backend writes to get a whole IMediaEngine: one medium, driven from one engine
// thread. The threaded engine (ThreadedEngine.h) owns that thread and brings the rest: the
// owner's deadlines, giving up a medium that does not answer, the order of reports, and the
// getters that answer at once. A medium knows nothing of that; it only has to be honest about
// what it is doing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/MediaEngine.h"

namespace brellow::plat {

using EngineClock = std::chrono::steady_clock;

// What the owner's thread answers from: the last values the engine thread took from the medium.
struct MediumReport {
  bool open = false;
  bool hasVideo = false;
  TMPModes mode = TMPModes::mpNotReady;
  // Invariant: position < length before the end, position == length once it is reached (the
  // medium has then ended, and its mode is mpStopped).
  std::int64_t position = 0;
  std::int64_t length = 0;
  bool operator==(const MediumReport&) const = default;
};

// The playback state every medium keeps, whatever system plays it: the mode, the position and the
// length, the end, and when playing last made progress. A medium writes into it what it learns
// from its system; the rules that do not depend on that system are here once: the report, the
// end (position and length agree from then on), and the stall.
class Playhead {
 public:
  // A medium playing whose progress (what counts as progress is the medium's to say: a position
  // that moves, buffers that reach the sinks) has stopped for this long will not progress again
  // (a driver or decoder that hangs, a sequencer with nothing behind it): it ends there, and
  // the program's watch goes on to the next song.
  static constexpr auto StallTimeout = std::chrono::seconds(5);

  // Nothing open.
  void Close() { *this = Playhead{}; }
  // Open at its start, stopped. `length` in ms, -1 while the medium cannot tell.
  void Open(std::int64_t length, bool hasVideo) {
    *this = Playhead{};
    open_ = true;
    hasVideo_ = hasVideo;
    mode_ = TMPModes::mpStopped;
    length_ = length;
  }

  bool IsOpen() const { return open_; }
  bool HasVideo() const { return hasVideo_; }
  TMPModes Mode() const { return mode_; }
  bool Playing() const { return mode_ == TMPModes::mpPlaying; }
  bool AtEnd() const { return atEnd_; }
  // The last position taken, in ms from the start.
  std::int64_t Position() const { return position_; }
  // The length known, -1 while it is not.
  std::int64_t Length() const { return length_; }

  // Now in `mode`; a start or a resume counts as progress, so a stall is counted from `now`.
  void Enter(TMPModes mode, EngineClock::time_point now) {
    mode_ = mode;
    lastProgress_ = now;
  }
  // A position the system reported (not necessarily progress: see Progressed).
  void TakePosition(std::int64_t ms) { position_ = std::max<std::int64_t>(ms, 0); }
  // The length, once the system can tell it (-1 while it cannot).
  void TakeLength(std::int64_t ms) { length_ = ms; }
  // What to report as the length while it is unknown (-1: no estimate either).
  void EstimateLength(std::int64_t ms) { estimate_ = ms; }
  // Playing moved on at `when`.
  void Progressed(EngineClock::time_point when) { lastProgress_ = std::max(lastProgress_, when); }
  EngineClock::time_point LastProgress() const { return lastProgress_; }
  // Moved to `ms` in the current mode; the end, if reached, is left behind.
  void SoughtTo(std::int64_t ms, EngineClock::time_point now) {
    atEnd_ = false;
    TakePosition(ms);
    lastProgress_ = now;
  }
  // Played to its end, or as far as it could: wherever playing actually stopped (`position`,
  // -1 for the last one taken), or the known length when that is further. Position and length
  // agree from now on, and the mode is mpStopped.
  void ReachEnd(std::int64_t position = -1) {
    if (!atEnd_) {
      if (position >= 0) position_ = position;
      length_ = std::max(length_, position_);
      position_ = length_;
      atEnd_ = true;
    }
    mode_ = TMPModes::mpStopped;
  }
  // Playing, and no progress for StallTimeout.
  bool Stalled(EngineClock::time_point now) const {
    return Playing() && now - lastProgress_ >= StallTimeout;
  }

  MediumReport Report() const {
    if (!open_) return {};
    MediumReport report{.open = true, .hasVideo = hasVideo_, .mode = mode_};
    if (atEnd_) {
      report.position = report.length = length_;
      return report;
    }
    if (length_ >= 0)
      report.length = std::max<std::int64_t>(length_, 1);
    else
      report.length = estimate_ >= 0 ? std::max<std::int64_t>(estimate_, 1) : UnknownLength;
    // Before the end the position stays below the length, even where the length is an estimate
    // that playing has overrun; only the end itself makes them equal.
    report.position = std::min(position_, report.length - 1);
    return report;
  }

  // The length reported while the medium cannot tell it (some streams learn it only at their
  // end): larger than any position, so nothing mistakes the medium for finished before it is.
  static constexpr std::int64_t UnknownLength = std::numeric_limits<std::int64_t>::max();

 private:
  bool open_ = false;
  bool hasVideo_ = false;
  TMPModes mode_ = TMPModes::mpNotReady;
  // Invariant: at the end (atEnd_) position_ == length_.
  bool atEnd_ = false;
  std::int64_t position_ = 0;
  std::int64_t length_ = -1;
  std::int64_t estimate_ = -1;
  EngineClock::time_point lastProgress_{};
};

// Every method runs on the engine thread only, one at a time, and may block as long as the
// system under it does: the owner never waits longer than its deadline, and gives the whole
// thread up when a call overruns it. A method fails by throwing EMCIDeviceError with the
// system's own text for the error; anything else a method throws is caught too and taken as a
// broken medium (the engine closes it, or destroys it when even that fails, and reports the
// failure). The medium is made on the engine thread and destroyed there; its destructor closes
// what is open and throws nothing.
class IMedium {
 public:
  virtual ~IMedium() = default;

  // Closes what is open, then opens the file and returns once it is ready at its start, stopped
  // (Report(): open, mpStopped, position 0, the length when known). `window` is the native
  // window to draw a picture into, 0 for the medium's own window. Gives up by `until`, which is
  // a little before the owner's deadline, so that a medium that merely never gets ready fails
  // with its own text. Throws EMCIDeviceError; nothing is open after a failure.
  virtual void Open(const std::string& path, std::uintptr_t window,
                    EngineClock::time_point until) = 0;
  // Stops and releases what is open (its sound stops at once); no-op when nothing is.
  virtual void Close() = 0;
  // From the current position. Only called while open; at the end, a medium may do nothing (the
  // player rewinds first).
  virtual void Play() = 0;
  // Playing -> paused, keeping the position; any other mode: nothing.
  virtual void Pause() = 0;
  // Paused -> playing from the same place; any other mode: nothing.
  virtual void Resume() = 0;
  // Stops and keeps the position and the medium (mpStopped).
  virtual void Stop() = 0;
  // Moves to `ms` from the start (0 or more), in the current mode; leaves the end behind.
  virtual void Seek(std::int64_t ms) = 0;
  // Draws the picture into `window` from now on (0: the medium's own window). Also called with
  // nothing open: the window is then kept for the next Open. Nothing the owner waits for.
  virtual void SetWindow(std::uintptr_t window) = 0;
  // Where inside the window the picture goes, in the window's pixels.
  virtual void SetRenderRect(int left, int top, int width, int height) = 0;

  // Acts on the notices (end of stream, errors while playing) its own threads posted since the
  // last call; the engine calls it after every wake (MediumWake) and before every task. An error
  // here throws nothing: a medium that breaks while it plays ends there (position == length).
  virtual void TakeNotices() = 0;
  // Called every PollInterval while Playing(): takes the position, and whatever the medium
  // learns only by asking (a length found late, a stall).
  virtual void Poll(EngineClock::time_point now) = 0;
  virtual bool Playing() const = 0;
  // When the medium, not playing, wants Rest() called: a medium that sits stopped or at its end
  // may let go of what it holds meanwhile (its streaming threads, its sound server's stream),
  // which would otherwise wake the process for as long as it sits. max(), the default, while it
  // wants nothing. Asked after every call and every wake.
  virtual EngineClock::time_point RestAt() const { return EngineClock::time_point::max(); }
  // Called between calls once RestAt() has passed and the medium is not playing. What the owner
  // sees does not change: the medium stays open, in its mode, at its position, and the next call
  // that needs what it let go of takes it back. Afterwards RestAt() is max() until the medium
  // stops anew.
  virtual void Rest() {}
  // What the owner sees now; cheap, and never blocks.
  virtual MediumReport Report() const = 0;
};

// How the engine thread sleeps while it has nothing to do. Made on the owner's thread with the
// engine thread, and destroyed after that thread has ended (or with it, when it is given up).
// The default sleeps on a condition variable; a system that talks to windows of the engine
// thread (MCI's video devices) needs a sleep that answers their messages meanwhile.
class IEngineSleep {
 public:
  virtual ~IEngineSleep() = default;
  // Any thread, never blocks: ends the current Sleep at once, or the next one when the engine
  // thread is not sleeping now (the signal is kept until a Sleep takes it).
  virtual void Signal() = 0;
  // The engine thread only: returns once signalled (taking the signal) or when `until` passes,
  // whichever is first; may also return early.
  virtual void Sleep(EngineClock::time_point until) = 0;
};
using EngineSleepFactory = std::function<std::unique_ptr<IEngineSleep>()>;

// How the owner's (GUI) thread waits for its engine thread: for every call's answer, and for the
// thread to end. Made on the owner's thread with each engine thread, and destroyed with that
// thread's last share. The default waits on a condition variable; a system whose other threads
// talk to the owner's windows while it waits (a video device that activates a window as it
// closes, which sends to the foreground window, the GUI thread's) needs a wait that answers
// what they send, and nothing else: no posted message, no input, so no handler runs inside it.
class IOwnerWait {
 public:
  virtual ~IOwnerWait() = default;
  // Any thread, never blocks: ends the current Wait at once, or the next one when the owner is
  // not waiting now (the signal is kept until a Wait takes it).
  virtual void Signal() = 0;
  // The owner's thread only: returns once signalled (taking the signal) or when `until` passes,
  // whichever is first; may also return early.
  virtual void Wait(EngineClock::time_point until) = 0;
};
using OwnerWaitFactory = std::function<std::unique_ptr<IOwnerWait>()>;

// A medium whose playback state is a Playhead: what the owner sees, and whether it plays, come
// from it alone.
class PlayheadMedium : public IMedium {
 public:
  bool Playing() const final { return playhead_.Playing(); }
  MediumReport Report() const final { return playhead_.Report(); }

 protected:
  Playhead playhead_;
};

// Given to a medium when it is made: callable from any thread, at any time until the medium is
// destroyed; wakes the engine thread, which then calls TakeNotices() as soon as it is not inside
// another call. Never blocks for long.
using MediumWake = std::function<void()>;
// Makes the engine thread's medium, on that thread.
using MediumFactory = std::function<std::unique_ptr<IMedium>(MediumWake wake)>;

}  // namespace brellow::plat
