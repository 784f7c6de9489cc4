// The playlist reader on any bytes, beside a few real files so that some lines hit: at most ten
// songs, each an existing file, and the index reset.
#include <sys/stat.h>

#include "core/Paths.h"
#include "core/Playlist.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void MakeSongs() {
  static const bool made = [] {
    const std::string& root = brellow::fuzz::ScratchFolder();
    ::mkdir((root + "/sub").c_str(), 0755);
    ::mkfifo((root + "/fifo").c_str(), 0644);
    for (const char* name : {"a.mp3", "b.wav", "sub/c.mid"}) {
      const std::uint8_t byte = 'x';
      brellow::fuzz::WriteInput(name, &byte, 1);
    }
    return true;
  }();
  (void)made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brellow;
  LineFile f{HostFileSystem()};
  MakeSongs();
  TPlayerState s;
  s.SongIndex = 7;
  ReadPlaylistFile(f, s, fuzz::WriteInput("list.m3u", data, size));
  fuzz::Require(s.SongCount >= 0 && s.SongCount <= MaxSongs);
  fuzz::Require(s.SongIndex == 0);
  for (int i = 0; i < s.SongCount; ++i) {
    fuzz::Require(FileExists(HostFileSystem(), s.Songs[static_cast<std::size_t>(i)]));
  }
  return 0;
}
