#pragma once
// The plain values the components, their peers and the program share: the sender of an event
// and the events' signatures, points and rectangles, pictures, what a remote control sees. Below
// the components and the backends both, so it includes none of them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brellow::plat {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// Modifier keys held during a mouse event (bit set).
enum TShiftFlag : unsigned {
  ssShift = 1,
  ssCtrl = 2,
  ssAlt = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32
};
using TShiftState = unsigned;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

struct TPoint {
  int X = 0;
  int Y = 0;
};
struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// A picture: Width x Height pixels, 0xAARRGGBB, alpha 0 = transparent.
struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  TBitmap() = default;
  TBitmap(int w, int h, std::uint32_t fill = 0)
      : Width(w), Height(h), Pixels(std::size_t(w) * std::size_t(h), fill) {}
  std::uint32_t& At(int x, int y) {
    return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)];
  }
  std::uint32_t At(int x, int y) const {
    return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)];
  }
};

// The icon of a message box.
enum class TMsgIcon { None, Stop };

// ----- the remote control --------------------------------------------------------------------
enum class TRemoteCommand { Play, Pause, PlayPause, Stop, Next, Previous, Quit };

enum class TPlaybackStatus { Stopped, Playing, Paused };

// What a remote sees of the player. Read after every event, so every field is cheap to read.
struct TRemoteState {
  TPlaybackStatus Status = TPlaybackStatus::Stopped;
  std::string Song;       // the current song's path; empty: none
  int Slot = -1;          // the playlist slot that holds the current song; -1: none does
  bool HasSongs = false;  // the playlist is not empty: previous and next can go somewhere
  bool Shuffle = false;
  bool operator==(const TRemoteState&) const = default;
};

}  // namespace brellow::plat
