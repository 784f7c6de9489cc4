// How long the program's GUI thread waits inside the engine's API when a song starts, kind by
// kind: the calls Play makes (the player's Open, which closes the previous medium first, its
// Play) and the watch's reads over the next seconds, each through a wrapper that times it.
// Usage: brellow_gui_wait [--sinks audio-factory video-factory] [--rounds N] [file...]
// Without --sinks the system's own sinks play (run it on a display with a sound server, as the
// program does); without files, one generated medium of each kind. Each row also gives the
// process's peak resident memory so far (VmHWM), and whether the medium plays: its position
// moved within the 1.5 s the watch is read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/MediaPlayer.h"
#include "platform/fake/FakeBackend.h"
#include "platform/gstreamer/GstEngine.h"
#include "tests/media/MediaFiles.h"
#include "tests/media/TimedEngine.h"

namespace {

double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brellow;
  gst::GstEngineOptions options;
  int rounds = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sinks") == 0 && i + 2 < argc) {
      options.audioSink = argv[++i];
      options.videoSink = argv[++i];
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(argv[i]);
    }
  }
  test::MediaFolder media;
  if (files.empty())
    for (const char* ext : {"wav", "mid", "mp3", "mod", "avi", "mpg"}) files.push_back(media.Sample(ext));

  auto timed = std::make_unique<test::TimedEngine>(gst::CreateGstEngine(options));
  test::TimedEngine& engine = *timed;
  // The player as a form holds it; the fake backend stands in for the windows, which the media
  // player never asks for.
  plat::fake::FakeBackend backend;
  plat::TApplication app(backend, "");
  plat::TForm form(app);
  plat::TMediaPlayer player(form, std::move(timed));
  std::printf("%-32s %8s %8s %8s %8s %8s %6s  %s\n", "file", "open ms", "play ms", "watch ms",
              "other ms", "peak MiB", "plays", "slowest other call, error");
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& file : files) {
      engine.Reset();
      std::string error;
      try {
        // What Play does after its existence test, outside full screen.
        player.FileName = file;
        player.Open();
        player.SetDisplay(nullptr);
        player.Play();
      } catch (const plat::EMCIDeviceError& e) {
        error = e.what();
      }
      // The watch reads position and length once a second; here ten times in 1.5 s.
      const double beforeWatch = engine.TotalExcept("");
      bool plays = false;
      for (int tick = 0; tick < 10 && error.empty(); ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        plays = plays || player.Position() > 0;
        (void)player.Length();
      }
      const double watch = engine.TotalExcept("") - beforeWatch;
      const auto& waits = engine.Waits();
      auto at = [&](const char* call) {
        const auto found = waits.find(call);
        return found == waits.end() ? 0.0 : found->second;
      };
      std::string slowest = "-";
      double slowestMs = 0;
      for (const auto& [call, ms] : waits)
        if (call != "Open" && call != "Play" && ms > slowestMs) slowest = call, slowestMs = ms;
      const std::string name = file.substr(file.find_last_of('/') + 1);
      std::printf("%-32s %8.1f %8.1f %8.1f %8.1f %8.1f %6s  %s %.1f%s%s\n", name.c_str(),
                  at("Open"), at("Play"), watch, engine.TotalExcept("Open") - at("Play") - watch,
                  PeakMiB(), plays ? "yes" : "no", slowest.c_str(), slowestMs,
                  error.empty() ? "" : ", error: ", error.c_str());
    }
  }
  return 0;
}
