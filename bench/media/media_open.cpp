// How soon a song is heard after Play is chosen, and what the process holds while it plays.
// Usage: brellow_media_bench [--sink audio-sink-factory] [--playbin]
// (default fakesink, which keeps the clock; --playbin plays every kind on playbin, as the engine
// does where a kind's fixed chain cannot). For each kind: the median over several runs of Open
// (until prerolled) and of Open + Play until the sink's position moves, the first moment sound
// leaves the pipeline; then the resident memory while one medium of each kind plays, each in a
// fresh process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gstreamer/GstEngine.h"
#include "tests/media/MediaFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

long StatusKiB(const std::string& field) {  // VmRSS, VmHWM from /proc/self/status
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// One kind played for three seconds in a fresh process: its resident memory, not what earlier
// media left in the allocator.
int MemoryOf(const std::string& sink, bool lightChains, const std::string& ext) {
  brellow::test::MediaFolder media;
  const std::string path = media.Sample(ext);
  const long before = StatusKiB("VmRSS");
  auto engine = brellow::gst::CreateGstEngine(
      {.audioSink = sink, .videoSink = "fakesink", .lightChains = lightChains});
  engine->Open(path, 0);
  engine->Play();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::printf("%-4s playing: RSS %ld KiB (%+ld KiB for the medium), peak %ld KiB\n", ext.c_str(),
              StatusKiB("VmRSS"), StatusKiB("VmRSS") - before, StatusKiB("VmHWM"));
  return 0;
}

int main(int argc, char** argv) {
  std::string sink = "fakesink";
  std::string rssOf;
  bool lightChains = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--playbin") lightChains = false;
    if (i + 1 == argc) continue;
    if (arg == "--sink") sink = argv[i + 1];
    if (arg == "--rss") rssOf = argv[i + 1];
  }
  if (!rssOf.empty()) return MemoryOf(sink, lightChains, rssOf);

  brellow::test::MediaFolder media;
  brellow::gst::InitGstreamer();
  std::printf("sink %s, %s\n", sink.c_str(),
              lightChains ? "fixed chains for the audio kinds" : "playbin for every kind");
  std::fflush(stdout);
  for (const char* ext : {"mp3", "mid", "wav", "mod"}) {
    const std::string path = media.Sample(ext);
    auto engine = brellow::gst::CreateGstEngine(
        {.audioSink = sink, .videoSink = "fakesink", .lightChains = lightChains});
    std::vector<double> openMs;
    std::vector<double> firstSoundMs;
    for (int run = 0; run < 7; ++run) {
      const auto start = Clock::now();
      engine->Open(path, 0);
      const auto opened = Clock::now();
      engine->Play();
      while (engine->Position() <= 0 && Clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      openMs.push_back(Ms(opened - start));
      firstSoundMs.push_back(Ms(Clock::now() - start));
    }
    std::printf("%-4s open %7.1f ms   open+play to first sound %7.1f ms\n", ext, Median(openMs),
                Median(firstSoundMs));
    std::fflush(stdout);
  }
  for (const char* ext : {"mp3", "mid", "mod", "avi"}) {
    // Through the shell, /proc/self/exe would be the shell: name this program itself.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        "'" + self + "' --sink '" + sink + "' --rss " + ext + (lightChains ? "" : " --playbin");
    if (std::system(command.c_str()) != 0) return 1;
  }
  return 0;
}
