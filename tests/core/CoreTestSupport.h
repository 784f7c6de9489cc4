#pragma once
// A private temporary folder per test and byte-exact file helpers; the shared line file goes
// through a file-system double during each test and is closed after it, so one failure cannot
// leak into the next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/PlayerState.h"
#include "core/Untfiles.h"
#include "tests/support/FaultyFileSystem.h"

namespace brellow::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brellow-core-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // Creates or replaces a file with exactly these bytes; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = Path(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // Names in the folder, to see that no temporary file was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string root_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
  TempDir dir;
  FaultyFileSystem fs;
};

// The playlist part of a state: the used slots in order.
inline std::vector<std::string> UsedSlots(const TPlayerState& s) {
  return std::vector<std::string>(s.Songs.begin(), s.Songs.begin() + s.SongCount);
}

}  // namespace brellow::testing
