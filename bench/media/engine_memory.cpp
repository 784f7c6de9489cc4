// The process's own memory while its media engine plays one file: the GStreamer engine, printed
// from /proc before the file opens and after it has played for a few seconds. Built for Windows
// it plays through the MCI engine and prints nothing: under Wine, Z:\proc\self is not the
// program's own process, so bench/mci_memory.sh reads the Wine process's figures from outside.
//
//   brellow_engine_memory FILE [SECONDS]     (under Wine: tests/mci/run_under_wine.sh gives it
//                                              a null sink and a display)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "platform/win32/MciMedium.h"
#else
#include "platform/gstreamer/GstEngine.h"
#endif

namespace {

// kB by field name: Rss, Private_Clean, Private_Dirty, ...
std::map<std::string, long> Figures() {
  std::map<std::string, long> figures;
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    long kb = 0;
    if (fields >> name >> kb && name.back() == ':') figures[name.substr(0, name.size() - 1)] = kb;
  }
  return figures;
}

void Print(const char* when) {
#ifdef _WIN32
  (void)when;
  return;
#endif
  auto f = Figures();
  std::printf("%-8s private %6.1f MiB  resident %6.1f MiB\n", when,
              (f["Private_Clean"] + f["Private_Dirty"]) / 1024.0, f["Rss"] / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;  // options a test runner may add ("--...") are not ours
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--", 0) != 0) args.emplace_back(argv[i]);
  if (args.empty()) {
    std::fprintf(stderr, "usage: brellow_engine_memory FILE [SECONDS]\n");
    return 2;
  }
  const int seconds = args.size() > 1 ? std::atoi(args[1].c_str()) : 4;
#ifdef _WIN32
  auto engine = brellow::win32::CreateMciEngine();
#else
  brellow::gst::InitGstreamer();
  auto engine = brellow::gst::CreateGstEngine();
#endif
  Print("idle");
  try {
    engine->Open(args[0], 0);
    engine->Play();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot play %s: %s\n", args[0].c_str(), e.what());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  Print("playing");
  engine->Close();
  return 0;
}
