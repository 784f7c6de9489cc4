#pragma once
// The player state: what plays, how, and the playlist. The main window owns one for the whole
// run and every command reads and changes its fields directly.
#include <array>
#include <cstdint>
#include <string>

namespace brellow {

// Playlist capacity: the menu has exactly this many song and remove items.
inline constexpr int MaxSongs = 10;

struct TPlayerState {
  std::string AppDir;    // folder of the executable, ending in the host's separator
  std::string CurrSong;  // full path of the current song; empty: no current song
  // Invariant: slots 0 .. SongCount-1 are the playlist in play order; later slots hold stale
  // text that means nothing.
  std::array<std::string, MaxSongs> Songs;
  // Invariant: 0 <= SongCount <= MaxSongs.
  std::int32_t SongCount = 0;
  // Invariant: while SongCount > 0, 0 <= SongIndex < SongCount; otherwise any of -1 .. 9.
  std::int32_t SongIndex = 0;
  bool ShuffleMode = false;
  bool FullScreenMode = false;
};

}  // namespace brellow
