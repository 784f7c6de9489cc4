#include "core/Playlist.h"

#include <algorithm>

#include "core/Untfiles.h"

namespace brellow {

namespace {

std::string& Slot(TPlayerState& s, int i) {
  return s.Songs[static_cast<std::size_t>(i)];
}

// Windows: the root a line with a single leading backslash hangs from: "C:" of "C:\\Lists\\a.m3u",
// "\\\\server\\share" of a network path; empty when the playlist's path names no drive.
std::string WindowsDriveRoot(const std::string& playlistPath) {
  if (playlistPath.size() >= 2 && playlistPath[1] == ':') return playlistPath.substr(0, 2);
  if (playlistPath.rfind("\\\\", 0) == 0) {
    const std::size_t server = playlistPath.find('\\', 2);
    if (server == std::string::npos) return playlistPath;
    const std::size_t share = playlistPath.find('\\', server + 1);
    return playlistPath.substr(0, share);
  }
  return {};
}

}  // namespace

void ClearPlaylist(TPlayerState& s) {
  s.SongCount = 0;
}

bool CanAddSong(const TPlayerState& s) {
  return s.SongCount < MaxSongs;
}

bool IsStorablePath(const std::string& path) {
  return path.find_first_of("\r\n") == std::string::npos &&
         (path.empty() || path.front() != EndOfFileMark);
}

bool AppendSong(TPlayerState& s, const std::string& path) {
  // A nested command may have filled the playlist while the caller's dialog was open.
  if (!CanAddSong(s)) return false;
  Slot(s, s.SongCount) = path;
  ++s.SongCount;
  if (s.SongCount != 1) return false;
  s.CurrSong = Slot(s, 0);
  s.SongIndex = 0;
  return true;
}

void RemoveSong(TPlayerState& s, int slot) {
  if (slot < 0 || slot >= s.SongCount) return;
  --s.SongCount;
  // The old last slot keeps its text: slots from SongCount on mean nothing.
  for (int i = slot; i < s.SongCount; ++i) Slot(s, i) = Slot(s, i + 1);
  // Removing a slot before SongIndex leaves SongIndex alone, so it then names the song after the
  // one it named; the menu refresh moves it back to CurrSong.
  if (s.SongIndex >= s.SongCount) s.SongIndex = s.SongCount - 1;
}

int PrevIndex(const TPlayerState& s) {
  return s.SongIndex > 0 ? s.SongIndex - 1 : s.SongCount - 1;
}

int NextIndex(const TPlayerState& s) {
  return s.SongIndex < s.SongCount - 1 ? s.SongIndex + 1 : 0;
}

int AdvanceIndex(const TPlayerState& s, const std::function<int(int)>& random) {
  if (s.SongCount <= 0) return s.SongIndex;  // no slot to move to; the watch stops itself
  int index = s.ShuffleMode ? random(s.SongCount) : s.SongIndex + 1;
  if (index >= s.SongCount) index -= s.SongCount;
  return index;
}

void TakeFirstSongIfNone(TPlayerState& s) {
  if (!s.CurrSong.empty() || s.SongCount <= 0) return;
  s.CurrSong = Slot(s, 0);
  s.SongIndex = 0;
}

void SyncSongIndexToCurrSong(TPlayerState& s) {
  // The last match wins: a song standing twice is found at its later slot.
  for (int i = std::min(s.SongCount, MaxSongs) - 1; i >= 0; --i) {
    if (Slot(s, i) == s.CurrSong) {
      s.SongIndex = i;
      return;
    }
  }
}

std::string ResolvePlaylistLine(const std::string& playlistPath, const std::string& line,
                                PathStyle style) {
  if (HasDrivePart(line, style)) return line;
  if (style == PathStyle::Windows && !line.empty() && line[0] == '\\') {
    // A path from the root of a drive: the playlist's drive, so that the path tested and the
    // path stored are the same file.
    return WindowsDriveRoot(playlistPath) + line;
  }
  const std::string folder = PlaylistFolder(playlistPath, style);
  // A playlist named without a folder: its lines are relative to the same place it is.
  if (folder.empty()) return line;
  // POSIX root: "/" + name. A Windows root keeps its doubled backslash ("C:\\" + "\\" + name),
  // which the file system reads as one.
  if (style == PathStyle::Posix && folder == "/") return folder + line;
  return folder + PathDelimiter(style) + line;
}

void ReadPlaylistFile(LineFile& f, TPlayerState& s, const std::string& playlistPath,
                      PathStyle style) {
  // A save of this playlist cut short by a crash left its hidden temporary file beside it; the
  // next save would sweep it, but a playlist that is only ever opened again would keep it.
  f.RemoveSaveLeftovers(playlistPath);
  s.SongCount = 0;
  try {
    f.ReadStart(playlistPath);
    std::string line;
    // Every line is only a candidate: comments, URLs, keys and garbage fail the existence test
    // and are skipped; nothing is ever expanded or run.
    while (s.SongCount < MaxSongs && f.Reading(line)) {
      std::string path = ResolvePlaylistLine(playlistPath, line, style);
      if (!FileExists(f.Files(), path)) continue;
      Slot(s, s.SongCount) = std::move(path);
      ++s.SongCount;
    }
    f.MyClose();
  } catch (...) {
    // The songs read before the failure stay and SongIndex keeps its value where it still names
    // one of them. Invariant: 0 <= SongIndex < SongCount whenever SongCount > 0. An index past
    // the shorter playlist would let Prev and the watch play stale slots; the -1 that removing
    // the only song leaves would make Next replay slot 0 and the watch skip it.
    if (s.SongCount > 0) s.SongIndex = std::clamp(s.SongIndex, 0, s.SongCount - 1);
    throw;
  }
  s.SongIndex = 0;
}

std::string PlaylistSaveName(const std::string& chosen, PathStyle style) {
  return FileExtension(chosen, style).empty() ? chosen + ".m3u" : chosen;
}

void WritePlaylistFile(LineFile& f, TPlayerState& s, const std::string& path) {
  f.WriteStart(path);
  const int count = std::clamp(s.SongCount, 0, MaxSongs);
  for (int i = 0; i < count; ++i) {
    // A missing song is left out of the file but stays in the playlist. A path with a line end
    // could not be read back as one line.
    const std::string& song = Slot(s, i);
    if (IsStorablePath(song) && FileExists(f.Files(), song)) f.Writing(song);
  }
  f.MyClose();
  s.SongIndex = 0;
}

}  // namespace brellow
