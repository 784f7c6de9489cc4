#pragma once
// A private temporary folder per test and byte-exact file helpers; each test has a line file of
// its own going through a file-system double, gone with the test, so one failure cannot leak
// into the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PlayerState.h"
#include "core/Untfiles.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempFiles.h"

namespace brellow::testing {

// All lines of a file through `f`.
inline std::vector<std::string> ReadLines(LineFile& f, const std::string& path) {
  std::vector<std::string> lines;
  f.ReadStart(path);
  std::string line;
  while (f.Reading(line)) lines.push_back(line);
  f.MyClose();
  return lines;
}

inline void WriteLines(LineFile& f, const std::string& path,
                       const std::vector<std::string>& lines) {
  f.WriteStart(path);
  for (const std::string& line : lines) f.Writing(line);
  f.MyClose();
}

// True when `f` is closed: closing it again is then the runtime error 103.
inline bool LineFileClosed(LineFile& f) {
  try {
    f.MyClose();
  } catch (const EInOutError& e) {
    return e.Code == 103;
  }
  return false;
}

class CoreFileTest : public ::testing::Test {
 protected:
  TempDir dir{"brellow-core"};
  FaultyFileSystem fs;
  LineFile f{fs};  // abandons whatever a failed test left open when the test ends
};

// The playlist part of a state: the used slots in order.
inline std::vector<std::string> UsedSlots(const TPlayerState& s) {
  return std::vector<std::string>(s.Songs.begin(), s.Songs.begin() + s.SongCount);
}

}  // namespace brellow::testing
