// Start-up reads the state file and Open Playlist reads a playlist: both should stay far below
// what a user could notice, even with every existence test hitting the file system.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/Playlist.h"
#include "core/StateFile.h"

namespace {

class Folder {
 public:
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brellow-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  ~Folder() { std::filesystem::remove_all(root_); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::string root_;
};

// Ten songs that exist, so that every line costs its existence test.
std::string TenSongs(const Folder& folder, bool absolute) {
  std::string lines;
  for (int i = 0; i < brellow::MaxSongs; ++i) {
    const std::string name = "song" + std::to_string(i) + ".mp3";
    const std::string path = folder.Write(name, "x");
    lines += (absolute ? path : name) + "\r\n";
  }
  return lines;
}

void BM_ReadStateFile(benchmark::State& state) {
  Folder folder;
  const std::string path = folder.Write(
      brellow::StateFileName, "Shuffle Mode\r\n/music/cur.mp3\r\n" + TenSongs(folder, true));
  for (auto _ : state) {
    brellow::TPlayerState s;
    brellow::ReadStateFile(path, s);
    benchmark::DoNotOptimize(s.SongCount);
  }
}
BENCHMARK(BM_ReadStateFile);

void BM_ReadPlaylistFile(benchmark::State& state) {
  Folder folder;
  const std::string path = folder.Write("party.m3u", "#EXTM3U\r\n" + TenSongs(folder, false));
  for (auto _ : state) {
    brellow::TPlayerState s;
    brellow::ReadPlaylistFile(s, path);
    benchmark::DoNotOptimize(s.SongCount);
  }
}
BENCHMARK(BM_ReadPlaylistFile);

}  // namespace
