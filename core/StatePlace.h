#pragma once
// Where the state file lives. Beside the executable whenever that folder can hold it (the
// portable layout); in the user's state folder when the program is installed where the user
// cannot write.
#include <string>

namespace brellow {

class FileSystem;

struct TStatePlace {
  std::string Folder;    // where the state file is read and written, with a final separator
  std::string SeedPath;  // a file to read instead while Folder holds none yet; empty: none
};

// Beside the executable (`exeFolder`) when that folder takes a new file, so that the state file
// can be replaced whole there. Otherwise `userFolder`, and a file beside the executable, if any,
// is read until the user folder has one of its own (and is never written).
// Whichever folder is chosen, its own file wins; while it has none, a file in the other one is
// read, so a state file is never silently left behind.
// Every file and folder test asks fs.
TStatePlace ChooseStatePlace(FileSystem& fs, const std::string& exeFolder,
                             const std::string& userFolder);

// The program's own folder `folderName` inside the host's folder for the users' program state
// (fs.UserStateRoot()), with a final separator; empty when the host knows no such folder.
std::string UserStateFolder(FileSystem& fs, const std::string& folderName);

// The place of this run: ChooseStatePlace between the executable's folder and the program's user
// state folder (UserStateFolder(fs, folderName)), which is created when it is the one chosen so
// that the first Exit can write there.
TStatePlace HostStatePlace(FileSystem& fs, const std::string& folderName);

// The XDG folder for the users' program state, with a final separator: $XDG_STATE_HOME/ when that
// is an absolute path, else $HOME/.local/state/. Empty when neither is known.
std::string XdgStateRoot(const std::string& xdgStateHome, const std::string& home);

}  // namespace brellow
