#pragma once
// The state file "Brellow.dat" beside the executable: optional "Shuffle Mode" and
// "Fullscreen Mode" lines, the current song, then the used playlist slots; CR LF line ends.
#include <string>

#include "core/PlayerState.h"
#include "core/Untfiles.h"

namespace brellow {

inline constexpr const char* StateFileName = "Brellow.dat";

// Both go through the line file they are given, and ask its file system.

// Reads the file into the state when it is an existing regular file; otherwise leaves the state
// as it is. Sets the flags it finds, CurrSong, and the playlist from slot 0; takes at most
// MaxSongs playlist lines and does not read the rest. Raises EInOutError. First removes what an
// interrupted save of the file left beside it.
void ReadStateFile(LineFile& f, const std::string& path, TPlayerState& state);
// Writes the state, always by replacing the file whole, never in place:
// where the folder takes no new file the save is refused (code 5). A path that IsStorablePath
// refuses would break the line structure: it is written as no current song, or left out of the
// playlist. Raises EInOutError; the previous file then stays as it was.
void WriteStateFile(LineFile& f, const std::string& path, const TPlayerState& state);

}  // namespace brellow
