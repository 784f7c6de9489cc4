#include "core/MediaKinds.h"

#include <array>
#include <string>

namespace brellow {

namespace {

// Invariant: every extension appears once, so the order of the rows never changes a result.
// The song dialog's filter shows the same extensions; a test keeps the two in step.
constexpr std::array<MediaKindRow, 9> KindTable{{
    {".MID", mkMusic},
    {".RMI", mkMusic},
    {".MP3", mkMusic},
    {".MP2", mkMusic},
    {".MOD", mkMusic},
    {".AVI", mkVideo},
    {".MPEG", mkVideo},
    {".MPG", mkVideo},
    {".WAV", mkWave},
}};

}  // namespace

std::span<const MediaKindRow> MediaKindTable() {
  return KindTable;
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
