#include "platform/gstreamer/MediaCheck.h"

#include <fcntl.h>
#include <gst/base/gsttypefindhelper.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/gstreamer/GstHandles.h"

namespace brellow::gst {

namespace {

// What the typefinders are shown of a large file: enough for every MIDI and module signature
// (a ProTracker module's stands at byte 1080).
constexpr std::size_t TypefindBytes = 16 * 1024;

std::uint32_t Be16(std::string_view s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 8) |
         static_cast<unsigned char>(s[at + 1]);
}

std::uint32_t Be32(std::string_view s, std::size_t at) {
  return (Be16(s, at) << 16) | Be16(s, at + 2);
}

std::uint32_t Le32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

bool IsRmid(std::string_view head) {
  return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "RMID";
}

bool LooksLikeMidi(std::string_view head) {
  return head.substr(0, 4) == "MThd" || IsRmid(head);
}

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

// A regular file opened without blocking (a FIFO or device is no regular file and stays shut).
class RegularFile {
 public:
  explicit RegularFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = static_cast<std::uint64_t>(info.st_size);
      regular_ = true;
    }
  }
  ~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool Regular() const { return regular_; }
  std::uint64_t Size() const { return size_; }
  // Up to `count` bytes from the start; fewer where the file is shorter or fails.
  std::string Read(std::size_t count) const { return ReadAt(0, count); }
  // Up to `count` bytes from `offset`.
  std::string ReadAt(std::uint64_t offset, std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t have = 0;
    while (have < count && offset + have < size_) {
      const ssize_t got =
          ::pread(fd_, bytes.data() + have, count - have, static_cast<off_t>(offset + have));
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
  }

 private:
  int fd_;
  bool regular_ = false;
  std::uint64_t size_ = 0;
};

// The part of an RMID file the parser walks as MIDI chunks: its "data" chunk. Empty when the
// parser would find none (it then fails by itself).
std::string_view RmidData(std::string_view file) {
  // The parser counts the RIFF length from after the length field and walks sub-chunks, without
  // padding, until "data"; a sub-chunk that does not fit that length ends its search.
  std::uint32_t left = Le32(file, 4);
  if (file.size() < left) return {};
  for (std::size_t at = 12;;) {
    if (left < 8 || at + 8 > file.size()) return {};
    const std::uint32_t size = Le32(file, at + 4);
    left -= 8;
    if (left < size) return {};
    left -= size;
    if (file.substr(at, 4) == "data") return file.substr(at + 8, size);
    at += 8 + std::size_t{size};
  }
}

// An MPEG audio frame header at `at`: the sync bits, and no reserved version, layer, bit rate or
// sample rate.
bool FrameHeaderAt(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) return false;
  const unsigned version = (byte(1) >> 3) & 3;
  const unsigned layer = (byte(1) >> 1) & 3;
  const unsigned bitrate = byte(2) >> 4;
  const unsigned rate = (byte(2) >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// Where the audio starts: after the ID3v2 tags at the start (header, body, optional footer). A
// file is given a few; one made of nothing but empty tag headers is not walked to its end.
constexpr int MaxLeadingTags = 8;
std::uint64_t AfterTags(const RegularFile& file) {
  std::uint64_t at = 0;
  for (int tags = 0; tags < MaxLeadingTags; ++tags) {
    const std::string header = file.ReadAt(at, 10);
    if (header.size() < 10 || header.compare(0, 3, "ID3") != 0) return at;
    std::uint64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i)
      size = (size << 7) | (static_cast<unsigned char>(header[i]) & 0x7F);
    const bool footer = (static_cast<unsigned char>(header[5]) & 0x10) != 0;
    at += 10 + size + (footer ? 10 : 0);
  }
  return at;
}

}  // namespace

bool MpegAudioFrameNearStartOf(std::string_view audio) {
  const std::size_t end = std::min(audio.size(), MpegSyncWindow);
  for (std::size_t i = 0; i < end; ++i)
    if (FrameHeaderAt(audio, i)) return true;
  return false;
}

bool MpegAudioFrameNearStart(const std::string& path) {
  const RegularFile file(path);
  if (!file.Regular()) return true;  // nothing to tell: left to the parser
  const std::uint64_t audio = AfterTags(file);
  return MpegAudioFrameNearStartOf(file.ReadAt(audio, MpegSyncWindow + 3));
}

bool MidiDividesByZero(std::string_view file) {
  std::string_view chunks = file;
  if (file.substr(0, 4) == "RIFF") {
    if (!IsRmid(file)) return false;
    chunks = RmidData(file);
  }
  std::uint32_t division = 0;
  std::uint32_t tracks = 0;   // what the latest header announces
  std::uint32_t counted = 0;  // tracks the parser took so far
  for (std::size_t at = 0; at < chunks.size();) {
    const std::size_t left = chunks.size() - at;
    if (left < 8) break;  // the parser stops here with an error of its own
    const std::uint32_t length = Be32(chunks, at + 4);
    // The parser adds the header's 8 bytes in 32 bits: a length that wraps round passes its
    // check and sends it reading far outside the file.
    const std::uint32_t consumed = length + 8;
    if (consumed < 8) return true;
    if (left < consumed) break;
    const std::string_view type = chunks.substr(at, 4);
    if (type == "MThd") {
      // Format, track count and division, read whatever the chunk's length says.
      if (left < 14) break;
      const std::uint32_t format = Be16(chunks, at + 8);
      const std::uint32_t count = Be16(chunks, at + 10);
      const std::uint32_t value = Be16(chunks, at + 12);
      if (format > 1 || (format == 0 && count > 1)) break;  // refused by the parser itself
      // Timecode (top bit): the parser refuses it; zero ticks per frame would divide by zero in
      // any other reader.
      if ((value & 0x8000) != 0) return (value & 0xFF) == 0;
      division = value;
      tracks = count;
    } else if (type == "MTrk" && counted < tracks) {
      ++counted;
      if (division == 0) return true;  // its length is computed with the division
    }
    at += consumed;
  }
  // The song is played with the last header's division.
  return counted > 0 && division == 0;
}

Refusal CheckBeforeOpen(const std::string& path) {
  const RegularFile file(path);
  if (!file.Regular()) return Refusal::None;
  const std::string extension = LowerExtension(path);
  const bool midi =
      extension == ".mid" || extension == ".rmi" || LooksLikeMidi(file.Read(12));
  if (midi) {
    if (file.Size() > MaxMidiBytes) return Refusal::TooLarge;
    return MidiDividesByZero(file.Read(static_cast<std::size_t>(file.Size())))
               ? Refusal::DividesByZero
               : Refusal::None;
  }
  if (extension == ".mod" && file.Size() > MaxModuleBytes) return Refusal::TooLarge;
  return Refusal::None;
}

Refusal CheckContentBeforeTypefinding(const std::string& path) {
  const RegularFile file(path);
  if (!file.Regular() || file.Size() <= MaxMidiBytes) return Refusal::None;
  const std::string head = file.Read(TypefindBytes);
  GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
  GstCaps* found = gst_type_find_helper_for_data(
      nullptr, reinterpret_cast<const guint8*>(head.data()), head.size(), &probability);
  if (!found) return Refusal::None;
  const std::string_view kind = gst_structure_get_name(gst_caps_get_structure(found, 0));
  std::uint64_t bound = 0;
  if (kind == "audio/midi" || kind == "audio/riff-midi") bound = MaxMidiBytes;
  if (kind == "audio/x-mod") bound = MaxModuleBytes;
  gst_caps_unref(found);
  return bound != 0 && file.Size() > bound ? Refusal::TooLarge : Refusal::None;
}

}  // namespace brellow::gst
