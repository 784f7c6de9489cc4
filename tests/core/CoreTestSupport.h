#pragma once
// A private temporary folder per test and byte-exact file helpers; the shared line file goes
// through a file-system double during each test and is closed after it, so one failure cannot
// leak into the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PlayerState.h"
#include "core/Untfiles.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempFiles.h"

namespace brellow::testing {

// All lines of a file through the line files.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  ReadStart(path);
  std::string line;
  while (Reading(line)) lines.push_back(line);
  MyClose();
  return lines;
}

inline void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  WriteStart(path);
  for (const std::string& line : lines) Writing(line);
  MyClose();
}

// True when the shared file is closed: closing it again is then the runtime error 103.
inline bool LineFileClosed() {
  try {
    MyClose();
  } catch (const EInOutError& e) {
    return e.Code == 103;
  }
  return false;
}

class CoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override { SharedLineFile().UseFileSystem(fs); }
  // Abandons whatever a failed test left open and hands the shared file back to the host.
  void TearDown() override { SharedLineFile().UseFileSystem(HostFileSystem()); }
  TempDir dir{"brellow-core"};
  FaultyFileSystem fs;
};

// The playlist part of a state: the used slots in order.
inline std::vector<std::string> UsedSlots(const TPlayerState& s) {
  return std::vector<std::string>(s.Songs.begin(), s.Songs.begin() + s.SongCount);
}

}  // namespace brellow::testing
