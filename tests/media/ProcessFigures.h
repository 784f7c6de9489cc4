#pragma once
// What the process holds right now, read from /proc: resident memory, threads, descriptors.
#include <filesystem>
#include <fstream>
#include <string>

namespace brellow::test {

struct ProcessFigures {
  double rssMiB = 0;
  int threads = 0;
  int descriptors = 0;

  // The most this process has held resident so far (VmHWM).
  static double PeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
  }

  static ProcessFigures Now() {
    ProcessFigures figures;
    std::ifstream smaps("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(smaps, line))
      if (line.rfind("Rss:", 0) == 0) figures.rssMiB = std::stod(line.substr(4)) / 1024.0;
    std::ifstream status("/proc/self/status");
    while (std::getline(status, line))
      if (line.rfind("Threads:", 0) == 0) figures.threads = std::stoi(line.substr(8));
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      ++figures.descriptors;
    return figures;
  }
};

}  // namespace brellow::test
