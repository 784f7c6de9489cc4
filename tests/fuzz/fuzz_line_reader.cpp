// The line reader on any bytes: no line holds a line-end byte, the lines never hold more bytes
// than the input nor any line more than the bound, and the end of the file stays the end.
#include "core/Untfiles.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brellow;
  LineFile f{HostFileSystem()};
  const std::string path = fuzz::WriteInput("lines.txt", data, size);
  f.ReadStart(path);
  std::string line;
  std::size_t total = 0;
  while (f.Reading(line)) {
    fuzz::Require(line.find_first_of("\r\n") == std::string::npos);
    fuzz::Require(line.size() <= MaxLineLength);
    total += line.size();
    fuzz::Require(total <= size);
  }
  line = "kept";
  fuzz::Require(!f.Reading(line) && line == "kept");
  f.MyClose();
  return 0;
}
