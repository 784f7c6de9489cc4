#pragma once
// What a media backend writes to get a whole IMediaEngine: one medium, driven from one engine
// thread. The threaded engine (ThreadedEngine.h) owns that thread and brings the rest: the
// owner's deadlines, giving up a medium that does not answer, the order of reports, and the
// getters that answer at once. A medium knows nothing of that; it only has to be honest about
// what it is doing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/MediaEngine.h"

namespace brellow::plat {

using EngineClock = std::chrono::steady_clock;

// What Open raises when there is no medium to open with.
inline constexpr const char* NoEngineMessage = "No media engine";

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

// Given to a medium when it is made: callable from any thread, at any time until the medium is
// destroyed; wakes the engine thread, which then calls TakeNotices() as soon as it is not inside
// another call. Never blocks for long.
using MediumWake = std::function<void()>;
// Makes the engine thread's medium, on that thread.
using MediumFactory = std::function<std::unique_ptr<IMedium>(MediumWake wake)>;

}  // namespace brellow::plat
