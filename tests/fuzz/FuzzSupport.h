#pragma once
// A scratch folder for one fuzzing process, preferably in memory: every input goes through a
// real file, and a save's fsync costs nothing there.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace brellow::fuzz {

inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string tmpl =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/brellow-fuzz-XXXXXX" : "/tmp/brellow-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) __builtin_trap();
    return tmpl;
  }();
  return folder;
}

inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) __builtin_trap();
  std::fclose(out);
  return path;
}

// A broken property is a finding: stop here so the fuzzer saves the input.
inline void Require(bool property) {
  if (!property) __builtin_trap();
}

}  // namespace brellow::fuzz
