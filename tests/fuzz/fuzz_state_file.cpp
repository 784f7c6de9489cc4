// The state file reader on any bytes: the state stays within its bounds, and whatever it read,
// written and read again, comes back the same.
#include <algorithm>

#include "core/Playlist.h"
#include "core/StateFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool AllStorable(const brellow::TPlayerState& s) {
  return brellow::IsStorablePath(s.CurrSong) &&
         std::all_of(s.Songs.begin(), s.Songs.begin() + s.SongCount, brellow::IsStorablePath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brellow;
  LineFile f{HostFileSystem()};
  TPlayerState read;
  ReadStateFile(f, fuzz::WriteInput("Brellow.dat", data, size), read);
  fuzz::Require(read.SongCount >= 0 && read.SongCount <= MaxSongs);
  if (!AllStorable(read)) return 0;

  const std::string again = fuzz::ScratchFolder() + "/again.dat";
  WriteStateFile(f, again, read);
  TPlayerState back;
  ReadStateFile(f, again, back);
  fuzz::Require(back.ShuffleMode == read.ShuffleMode);
  fuzz::Require(back.FullScreenMode == read.FullScreenMode);
  fuzz::Require(back.CurrSong == read.CurrSong);
  fuzz::Require(back.SongCount == read.SongCount);
  fuzz::Require(
      std::equal(read.Songs.begin(), read.Songs.begin() + read.SongCount, back.Songs.begin()));
  return 0;
}
