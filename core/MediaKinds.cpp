#include "core/MediaKinds.h"

#include <algorithm>
#include <array>
#include <string>

namespace brellow {

namespace {

// Invariant: every extension appears once, so the order of the rows never changes a result.
// The song dialog's filter shows the same extensions; a test keeps the two in step.
constexpr std::array<MediaKindRow, 9> KindTable{{
    {".MID", mkMusic, "audio/midi audio/x-midi"},
    {".RMI", mkMusic, "audio/midi audio/x-midi"},
    {".MP3", mkMusic, "audio/mpeg"},
    {".MP2", mkMusic, "audio/mpeg audio/mp2"},
    {".MOD", mkMusic, "audio/x-mod"},
    {".AVI", mkVideo, "video/x-msvideo"},
    {".MPEG", mkVideo, "video/mpeg"},
    {".MPG", mkVideo, "video/mpeg"},
    {".WAV", mkWave, "audio/x-wav audio/wav"},
}};

}  // namespace

std::span<const MediaKindRow> MediaKindTable() {
  return KindTable;
}

std::vector<std::string> MediaMimeTypes() {
  std::vector<std::string> all;
  for (const MediaKindRow& row : KindTable) {
    std::string_view rest = row.mimeTypes;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const std::string type(rest.substr(0, space));
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      if (!type.empty() && std::find(all.begin(), all.end(), type) == all.end())
        all.push_back(type);
    }
  }
  return all;
}

TMediaKind MediaKindOf(std::string_view path, PathStyle style) {
  const std::string ext = UpperCaseAscii(FileExtension(path, style));
  for (const MediaKindRow& row : KindTable) {
    if (row.extension == ext) return row.kind;
  }
  return mkOther;
}

bool IsVideoFile(std::string_view path, PathStyle style) {
  return MediaKindOf(path, style) == mkVideo;
}

int MediaKindImage(TMediaKind kind) {
  // Indexed by TMediaKind (music, video, wave, other): the image list puts wave before video.
  constexpr std::array<int, 4> KindImage{7, 9, 8, 10};
  const auto i = static_cast<std::size_t>(kind);
  return i < KindImage.size() ? KindImage[i] : KindImage[mkOther];
}

}  // namespace brellow
