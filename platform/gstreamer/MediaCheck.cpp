#include "platform/gstreamer/MediaCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace brellow::gst {

namespace {

std::uint32_t Be16(const std::string& s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 8) |
         static_cast<unsigned char>(s[at + 1]);
}

std::uint32_t Le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// Where the "MThd" chunk starts: at 0 in a bare file, inside the "data" chunk of an RMID file.
std::size_t MidiHeaderAt(const std::string& head) {
  if (head.compare(0, 4, "MThd") == 0) return 0;
  if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "RMID") != 0)
    return std::string::npos;
  for (std::size_t at = 12; at + 8 <= head.size();) {
    const std::uint32_t size = Le32(head, at + 4);
    if (head.compare(at, 4, "data") == 0) return at + 8;
    at += 8 + size + (size & 1);  // chunks are word-aligned
  }
  return std::string::npos;
}

}  // namespace

bool HeaderDividesByZero(const std::string& head) {
  const std::size_t at = MidiHeaderAt(head);
  // MThd, length (4), format (2), tracks (2), division (2).
  if (at == std::string::npos || at + 14 > head.size() || head.compare(at, 4, "MThd") != 0)
    return false;
  const std::uint32_t division = Be16(head, at + 12);
  if ((division & 0x8000) == 0) return division == 0;  // ticks per quarter note
  // Timecode: negated frames per second in the high byte (never 0 with its top bit set), ticks
  // per frame in the low byte.
  return (division & 0xFF) == 0;
}

bool WouldDivideByZero(const std::string& path) {
  // Non-blocking, so that a FIFO without a writer cannot hold the engine here; it is then no
  // regular file and left alone.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  std::string head;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    head.resize(4096);
    const ssize_t got = ::read(fd, head.data(), head.size());
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return HeaderDividesByZero(head);
}

}  // namespace brellow::gst
