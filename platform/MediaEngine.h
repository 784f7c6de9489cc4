#pragma once
// The engine under the media player: one medium at a time, positions in milliseconds.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellow::plat {

// The media player's error, with the engine's own text ("No MCI device open" when nothing is).
class EMCIDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// MCI's text for an error it has no words of its own for. The engine raises it for a medium that
// did not answer in time and for a failure that carries no text.
inline constexpr const char* UnknownErrorMessage = "Unknown error code";
// What Open raises when there is no engine, or no medium, to open with.
inline constexpr const char* NoEngineMessage = "No media engine";

enum class TMPModes { mpNotReady, mpStopped, mpPlaying, mpPaused, mpOpen };

// Every call returns within its deadline, whatever the medium does: Open within 10 s, the others
// within 2 s. A medium that does not answer in time is given up: the call raises
// EMCIDeviceError(UnknownErrorMessage) (Close and the drawing calls raise nothing) and nothing
// is open afterwards. The getters answer at once from what the engine last reported.
class IMediaEngine {
 public:
  virtual ~IMediaEngine() = default;
  // Closes the open medium (its sound stops at once), then opens the file and returns when it is
  // ready at its start, stopped, or has failed. `window` is the native window to draw video into,
  // 0 for the sink's own window. On failure: throws EMCIDeviceError with the engine's text, and
  // nothing is open afterwards.
  virtual void Open(const std::string& path, std::uintptr_t window) = 0;
  virtual void Close() = 0;  // no-op when nothing is open
  virtual bool IsOpen() const = 0;
  virtual bool HasVideo() const = 0;  // the open medium draws pictures
  virtual TMPModes Mode() const = 0;
  virtual void Play() = 0;    // from the current position; returns at once
  virtual void Pause() = 0;   // playing -> paused, keeps the position
  virtual void Resume() = 0;  // paused -> playing from the same place
  virtual void Stop() = 0;    // stops, keeps the position and the medium
  virtual void Seek(std::int64_t ms) = 0;
  // Once the medium has played to its end, Position() == Length().
  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Length() const = 0;
  virtual void SetWindow(std::uintptr_t window) = 0;  // redirect video drawing (0: own window)
  virtual void SetRenderRect(int left, int top, int width, int height) = 0;
};

}  // namespace brellow::plat
