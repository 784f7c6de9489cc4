#pragma once
// Temporary folders and byte-exact file reading and writing, for every test tier and the
// benchmarks. Standard C++ only (and core's decoding), so that the core tests need nothing else
// on any host. Paths are the program's byte strings in the host's style: on Windows they reach
// the system through the same decoding as the program's own (core/TextCodec.h).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "core/TextCodec.h"

namespace brellow::testing {

// A path of the program's as the host's file API takes it.
inline std::filesystem::path NativePath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(DecodeLocalText(path));
#else
  return std::filesystem::path(path);
#endif
}

// A host path as the program's byte string.
inline std::string ProgramPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return EncodeUtf8(path.u16string());
#else
  return path.string();
#endif
}

// Creates or replaces a file with exactly these bytes; throws when it cannot.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The whole content of a file; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A relative path written with '/' between its parts, in the host's style.
inline std::string HostStyle(std::string path) {
  std::replace(path.begin(), path.end(), '/', PathDelimiter());
  return path;
}

// A full path the tests write in POSIX style ("/m/a.mp3") as a full path of the host: unchanged on
// POSIX, "C:\\m\\a.mp3" on Windows.
inline std::string HostPath(const std::string& posix) {
  return PathDelimiter() == '/' ? posix : "C:" + HostStyle(posix);
}

// Makes one folder; false when it cannot (or something of that name is there).
inline bool MakeFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::create_directory(NativePath(path), error);
}

// A fresh folder of its own under the system's temporary directory, removed with everything in
// it when the object goes.
class TempDir {
 public:
  // `prefix` names the folder ("brellow-core-XXXXXX"), so a leftover shows whose it was.
  explicit TempDir(const std::string& prefix = "brellow") {
    static std::mt19937_64 random{
        std::random_device{}() ^
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count())};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / (prefix + "-" + std::to_string(random() % 1000000000));
      // create_directory answers false for a name that is taken: try another.
      if (std::filesystem::create_directory(candidate)) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        root_ = ProgramPath(candidate);
        return;
      }
    }
    throw std::runtime_error("no temporary folder");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(NativePath(root_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a final separator.
  const std::string& Root() const { return root_; }
  // `name` may use '/' between its folders on every host.
  std::string Path(const std::string& name) const {
    std::string local = name;
    std::replace(local.begin(), local.end(), '/', PathDelimiter());
    return root_ + PathDelimiter() + local;
  }

  // Writes a file of exactly these bytes at `name` inside the folder, making the folders on the
  // way; returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    std::filesystem::create_directories(NativePath(path).parent_path());
    WriteBytes(path, bytes);
    return path;
  }

  // Names in the folder, sorted: to see that nothing was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(NativePath(root_))) {
      names.push_back(ProgramPath(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string root_;
};

}  // namespace brellow::testing
