#pragma once
// The list and index rules of playlist editing and song selection, one home each, as plain
// functions on the player state. The handlers of the main window call these.
#include <functional>
#include <string>

#include "core/Paths.h"
#include "core/PlayerState.h"
#include "core/Untfiles.h"

namespace brellow {

inline constexpr const char* TooManySongsMessage = "You cannot have more than 10 songs in playlist";

// New Playlist: SongCount := 0; nothing else changes.
void ClearPlaylist(TPlayerState& s);

// Add Song: true while another slot is free (SongCount < MaxSongs).
bool CanAddSong(const TPlayerState& s);
// A path a line file can hold and give back as the same one line: no CR or LF in it, and no
// byte 26 first (that byte at the start of a line ends the file when read).
bool IsStorablePath(const std::string& path);
// Appends the path (caller checked CanAddSong). When the playlist was empty the new song becomes
// CurrSong and SongIndex 0, and the result is true: the caller then plays it.
bool AppendSong(TPlayerState& s, const std::string& path);

// Remove Song: removes the slot, moves later songs down, clamps SongIndex to SongCount-1 (-1
// when the playlist became empty). A slot not below SongCount changes nothing.
void RemoveSong(TPlayerState& s, int slot);

// Prev / Next: the SongIndex they step to (wrap-around). Caller handles the empty playlist.
int PrevIndex(const TPlayerState& s);
int NextIndex(const TPlayerState& s);
// The watch's advance: one more (or random(SongCount) in shuffle mode), wrapped by one
// subtraction of SongCount. `random(n)` returns a value in 0 .. n-1.
int AdvanceIndex(const TPlayerState& s, const std::function<int(int)>& random);

// Play's first step: with no current song and a non-empty playlist take slot 0.
void TakeFirstSongIfNone(TPlayerState& s);

// The menu refresh's part of the state: SongIndex := the last slot equal to CurrSong (byte for
// byte); unchanged when none is.
void SyncSongIndexToCurrSong(TPlayerState& s);

// How a playlist line is tested and stored. With a drive part (Windows) or absolute (POSIX) the
// line is taken as written; otherwise it is the playlist's folder, a separator and the line.
// Windows only: a line with a single leading backslash resolves against the root of the
// playlist's drive.
std::string ResolvePlaylistLine(const std::string& playlistPath, const std::string& line,
                                PathStyle style = HostPathStyle);

// Open Playlist after the dialog: first removes what an interrupted save of the same file left
// beside it (RemoveSaveLeftovers); SongCount := 0, then reads the file through `f`,
// keeping each line whose resolved path is an existing file, at most MaxSongs (the rest of the
// file is not read); SongIndex := 0 at the end. Raises EInOutError (the songs read so far stay,
// SongIndex is then not reset but brought inside them when any were read).
// Whether a file exists is asked of f's file system.
void ReadPlaylistFile(LineFile& f, TPlayerState& s, const std::string& playlistPath,
                      PathStyle style = HostPathStyle);

// Save Playlist: the name to write to: ".m3u" appended when the name has no extension.
std::string PlaylistSaveName(const std::string& chosen, PathStyle style = HostPathStyle);
// Writes the used slots whose files exist, in order, through `f`, then SongIndex := 0. Raises
// EInOutError (SongIndex then not reset).
void WritePlaylistFile(LineFile& f, TPlayerState& s, const std::string& path);

}  // namespace brellow
