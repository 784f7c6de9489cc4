#include "core/StateFile.h"

#include <algorithm>

#include "core/Paths.h"
#include "core/Playlist.h"
#include "core/Untfiles.h"

namespace brellow {

namespace {

// Each flag line is recognised only at its own place, whole and case-sensitive: shuffle only as
// the first line, full screen only first or right after shuffle. Anything else there is the
// current song.
constexpr const char* ShuffleLine = "Shuffle Mode";
constexpr const char* FullScreenLine = "Fullscreen Mode";

// The next line, or the empty string when the file has no more: a missing current-song line
// reads as "no current song".
std::string NextLineOrEmpty(LineFile& f) {
  std::string line;
  if (!f.Reading(line)) line.clear();
  return line;
}

}  // namespace

void ReadStateFile(LineFile& f, const std::string& path, TPlayerState& state) {
  // Read once per run, at start: a save that a crash cut short in the last run leaves nothing
  // behind beyond this point, even when the program is never ended by Exit again.
  f.RemoveSaveLeftovers(path);
  if (!FileExists(f.Files(), path)) return;
  f.ReadStart(path);
  std::string line = NextLineOrEmpty(f);
  if (line == ShuffleLine) {
    state.ShuffleMode = true;
    line = NextLineOrEmpty(f);
  }
  if (line == FullScreenLine) {
    state.FullScreenMode = true;
    line = NextLineOrEmpty(f);
  }
  state.CurrSong = line;
  // The writer never stores more than MaxSongs entries; a hand-edited file with more keeps its
  // first ten and the rest is not read.
  state.SongCount = 0;
  while (state.SongCount < MaxSongs && f.Reading(line)) {
    state.Songs[static_cast<std::size_t>(state.SongCount)] = line;
    ++state.SongCount;
  }
  f.MyClose();
}

void WriteStateFile(LineFile& f, const std::string& path, const TPlayerState& state) {
  // Never in place: the state file has a home where it can be replaced whole (ChooseStatePlace),
  // so a folder that takes no new file refuses the save and the old file stays as it was.
  f.WriteStart(path, TInPlace::Refused);
  if (state.ShuffleMode) f.Writing(ShuffleLine);
  if (state.FullScreenMode) f.Writing(FullScreenLine);
  // A path with a line end in it would come back as two lines and shift every later one, so such
  // a path is stored as no current song, or left out of the playlist.
  f.Writing(IsStorablePath(state.CurrSong) ? state.CurrSong : std::string());
  const int count = std::clamp(state.SongCount, 0, MaxSongs);
  for (int i = 0; i < count; ++i) {
    const std::string& song = state.Songs[static_cast<std::size_t>(i)];
    if (IsStorablePath(song)) f.Writing(song);
  }
  f.MyClose();
}

}  // namespace brellow
