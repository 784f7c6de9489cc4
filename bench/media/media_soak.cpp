// What song changes cost the process over a long run: opens and plays media of all nine kinds in
// turn, as auto-advance would, and prints resident memory, threads and open descriptors.
// Usage: brellow_media_soak [--changes N] [--sink audio-sink-factory]   (default 500, fakesink)
// The goal: after 500 changes, resident memory within 1.25x of the figure after the first ten,
// threads and descriptors flat.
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
#include "tests/media/ProcessFigures.h"

int main(int argc, char** argv) {
  int changes = 500;
  std::string sink = "fakesink";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--changes") changes = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--sink") sink = argv[i + 1];
  }
  brellow::test::MediaFolder media;
  std::vector<std::string> files;
  for (const char* ext : {"wav", "mid", "rmi", "mp3", "mp2", "mod", "avi", "mpeg", "mpg"})
    files.push_back(media.Sample(ext));

  auto engine = brellow::gst::CreateGstEngine({.audioSink = sink, .videoSink = "fakesink"});
  std::printf("%7s %9s %8s %12s\n", "changes", "RSS MiB", "threads", "descriptors");
  double rssAfterTen = 0;
  for (int change = 1; change <= changes; ++change) {
    // Until the first sound leaves the pipeline: the song has really started, streaming threads
    // and decoders included.
    engine->Open(files[static_cast<std::size_t>(change) % files.size()], 0);
    engine->Play();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (engine->Position() <= 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (change == 10 || change % 50 == 0 || change == changes) {
      const auto figures = brellow::test::ProcessFigures::Now();
      if (change == 10) rssAfterTen = figures.rssMiB;
      std::printf("%7d %9.1f %8d %12d\n", change, figures.rssMiB, figures.threads,
                  figures.descriptors);
      std::fflush(stdout);
    }
  }
  engine->Close();
  // GLib's pool keeps a finished streaming thread a moment for new work before it ends.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    std::printf("thread %s\n", name.c_str());
  }
  const auto last = brellow::test::ProcessFigures::Now();
  std::printf("closed  %9.1f %8d %12d\n", last.rssMiB, last.threads, last.descriptors);
  if (rssAfterTen > 0)
    std::printf("after %d changes: %.2fx the resident memory after 10\n", changes,
                last.rssMiB / rssAfterTen);
  return 0;
}
