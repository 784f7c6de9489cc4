#pragma once
// The media player component: the device semantics the program relies on, on top of an engine.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Components.h"
#include "platform/MediaEngine.h"

namespace brellow::plat {

inline constexpr const char* NoDeviceOpenMessage = "No MCI device open";

class TMediaPlayer : public TOwnedComponent {
 public:
  explicit TMediaPlayer(TComponent& owner);  // takes its engine from the program's backend
  TMediaPlayer(TComponent& owner, std::unique_ptr<IMediaEngine> engine);
  ~TMediaPlayer() override;

  std::string FileName;
  // Closes what is open, then opens FileName with the remembered display. Raises
  // EMCIDeviceError; nothing is open after a failure.
  void Open();
  // Raises "No MCI device open" with nothing open. Rewinds first when Position == Length.
  void Play();
  // Raises with nothing open. Playing -> paused, paused -> playing; any other mode: nothing.
  void Pause();
  // Raises with nothing open. Stops and keeps the position and the medium.
  void Stop();
  // Meaningless (0) with nothing open; never raises.
  std::int64_t Position() const;
  // Raises with nothing open.
  std::int64_t Length() const;
  bool IsOpen() const;
  // mpNotReady with nothing open; mpStopped once an open medium has played to its end.
  TMPModes Mode() const;
  // The path of the medium open now (FileName as the last successful Open took it); empty with
  // nothing open, also after a failed Open. FileName itself may have changed since.
  std::string OpenFileName() const;

  // A panel while a picture-drawing medium is open: it draws there from now on. Otherwise the
  // panel is only remembered for the next Open. nullptr: the display is only forgotten; nothing
  // is sent to the engine.
  void SetDisplay(TPanel* panel);
  TPanel* Display() const { return display_; }
  // Where inside the display the video draws; nothing with no picture-drawing medium open.
  void SetDisplayRect(const TRect& rect);

  IMediaEngine& Engine() { return *engine_; }

 private:
  void RequireOpen() const;
  void DisplayGoing(TPanel* panel);
  std::unique_ptr<IMediaEngine> engine_;
  TPanel* display_ = nullptr;
  std::string openFileName_;
};

}  // namespace brellow::plat
