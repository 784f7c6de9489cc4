// Start-up reads the state file and Open Playlist reads a playlist: both should stay far below
// what a user could notice, even with every existence test hitting the file system, and even
// when the file holds an absurdly long line. Exit writes the state file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Playlist.h"
#include "core/StateFile.h"
#include "tests/support/TempFiles.h"

namespace {

using Folder = brellow::testing::TempDir;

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
  brellow::LineFile f{brellow::HostFileSystem()};
  Folder folder{"brellow-bench"};
  const std::string path = folder.Write(
      brellow::StateFileName, "Shuffle Mode\r\n/music/cur.mp3\r\n" + TenSongs(folder, true));
  for (auto _ : state) {
    brellow::TPlayerState s;
    brellow::ReadStateFile(f, path, s);
    benchmark::DoNotOptimize(s.SongCount);
  }
}
BENCHMARK(BM_ReadStateFile);

void BM_ReadPlaylistFile(benchmark::State& state) {
  brellow::LineFile f{brellow::HostFileSystem()};
  Folder folder{"brellow-bench"};
  const std::string path = folder.Write("party.m3u", "#EXTM3U\r\n" + TenSongs(folder, false));
  for (auto _ : state) {
    brellow::TPlayerState s;
    brellow::ReadPlaylistFile(f, s, path);
    benchmark::DoNotOptimize(s.SongCount);
  }
}
BENCHMARK(BM_ReadPlaylistFile);

// A state file of one line of the given length (zero bytes, made sparse, so no disk is
// written): the reader keeps MaxLineLength of it and must stay linear and small.
void BM_ReadStateFileOfOneLongLine(benchmark::State& state) {
  brellow::LineFile f{brellow::HostFileSystem()};
  Folder folder{"brellow-bench"};
  const std::string path = folder.Write(brellow::StateFileName, "");
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(state.range(0)));
  for (auto _ : state) {
    brellow::TPlayerState s;
    brellow::ReadStateFile(f, path, s);
    benchmark::DoNotOptimize(s.CurrSong);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadStateFileOfOneLongLine)
    ->Arg(std::int64_t{64} << 20)
    ->Arg(std::int64_t{3} << 30)
    ->Unit(benchmark::kMillisecond);

// Exit's save, in a folder with this many other files: every save lists the folder to sweep
// leftovers of an interrupted save, so a crowded folder costs more.
void BM_WriteStateFile(benchmark::State& state) {
  brellow::LineFile f{brellow::HostFileSystem()};
  Folder folder{"brellow-bench"};
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    folder.Write("other" + std::to_string(i) + ".txt", "x");
  }
  const std::string path = folder.Root() + "/" + brellow::StateFileName;
  brellow::TPlayerState s;
  s.CurrSong = "/music/cur.mp3";
  for (auto _ : state) brellow::WriteStateFile(f, path, s);
}
BENCHMARK(BM_WriteStateFile)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
