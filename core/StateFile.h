#pragma once
// The state file "Brellow.dat" beside the executable: optional "Shuffle Mode" and
// "Fullscreen Mode" lines, the current song, then the used playlist slots; CR LF line ends.
#include <string>

#include "PlayerState.h"

namespace brellow {

inline constexpr const char* StateFileName = "Brellow.dat";

// Reads the file into the state when it is an existing regular file; otherwise leaves the state
// as it is. Takes at most MaxSongs playlist lines and ignores the rest. Raises EInOutError.
void ReadStateFile(const std::string& path, TPlayerState& state);
// Writes the state (atomically, through the line files). Raises EInOutError.
void WriteStateFile(const std::string& path, const TPlayerState& state);

}  // namespace brellow
