#include "core/StatePlace.h"

#include "core/FileSystem.h"
#include "core/Paths.h"
#include "core/StateFile.h"

namespace brellow {

TStatePlace ChooseStatePlace(FileSystem& fs, const std::string& exeFolder,
                             const std::string& userFolder) {
  const std::string besideExe = exeFolder + StateFileName;
  // Invariant: whichever folder is chosen, the state written at Exit is the one read at the next
  // start. So a file beside the executable that cannot be written must not stay the one read.
  // The state file is only ever replaced whole, never written in place (a failure half-way would
  // empty it): a folder that takes no new file cannot hold it, even where the file there could
  // be written.
  if (CanCreateFileIn(fs, exeFolder)) {
    // A state saved in the user's folder while this folder was read-only is read until the first
    // Exit writes one here: a folder that became writable must not hide it.
    const std::string inUserFolder = userFolder.empty() ? "" : userFolder + StateFileName;
    const bool seed =
        !FileExists(fs, besideExe) && !inUserFolder.empty() && FileExists(fs, inUserFolder);
    return {exeFolder, seed ? inUserFolder : ""};
  }
  if (userFolder.empty()) return {exeFolder, ""};  // nowhere else: Exit reports the refusal
  return {userFolder, FileExists(fs, besideExe) ? besideExe : ""};
}

std::string UserStateFolder(FileSystem& fs, const std::string& folderName) {
  const std::string root = fs.UserStateRoot();
  if (root.empty() || folderName.empty()) return {};
  return root + folderName + PathDelimiter();
}

TStatePlace HostStatePlace(FileSystem& fs, const std::string& folderName) {
  const std::string userFolder = UserStateFolder(fs, folderName);
  TStatePlace place = ChooseStatePlace(fs, ExecutableFolder(fs), userFolder);
  if (!userFolder.empty() && place.Folder == userFolder) MakeFolders(fs, userFolder);
  return place;
}

std::string XdgStateRoot(const std::string& xdgStateHome, const std::string& home) {
  // The base directory rules: a relative value is invalid and is ignored.
  if (!xdgStateHome.empty() && xdgStateHome.front() == '/')
    return xdgStateHome + (xdgStateHome.back() == '/' ? "" : "/");
  if (!home.empty() && home.front() == '/')
    return home + (home.back() == '/' ? "" : "/") + ".local/state/";
  return {};
}

}  // namespace brellow
