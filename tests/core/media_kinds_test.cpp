/*
 * Checks how media files are sorted into kinds by extension. Each path, in Windows or POSIX style,
 * must map through MediaKindOf to the expected kind, and IsVideoFile must agree with that kind.
 * Each kind has a fixed menu image number, and the build's MIME list must equal the list the table
 * yields. Matching ignores letter case and looks only at the text after the last dot that follows
 * the style's own last separator.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/MediaKinds.h"

namespace brellow {
namespace {

struct KindCase {
  PathStyle style;
  std::string path;
  TMediaKind kind;
};

TEST(MediaKindsTest, KindByExtension) {
  constexpr PathStyle Win = PathStyle::Windows;
  constexpr PathStyle Posix = PathStyle::Posix;
  // Only the exact text after the last dot counts: .mpe, .m1v, .mov and .midi give mkOther, a
  // trailing blank or separator spoils the match, and a name that is only an extension, such as
  // .wav, still counts.
  const KindCase cases[] = {
      // Windows style, on every host.
      {Win, "C:\\Music\\song.mp3", mkMusic},
      {Win, "C:\\Music\\SONG.MP3", mkMusic},
      {Win, "C:\\Music\\Song.Mp3", mkMusic},
      {Win, "a.mid", mkMusic},
      {Win, "a.RMI", mkMusic},
      {Win, "a.mp2", mkMusic},
      {Win, "a.mod", mkMusic},
      {Win, "clip.mpeg", mkVideo},
      {Win, "clip.MPG", mkVideo},
      {Win, "clip.avi", mkVideo},
      {Win, "clip.mpe", mkOther},
      {Win, "clip.m1v", mkOther},
      {Win, "clip.mov", mkOther},
      {Win, "tune.midi", mkOther},
      {Win, "C:\\Music.old\\track", mkOther},
      {Win, "C:/Music/x.dir/track", mkOther},
      {Win, "C:\\Music\\song.", mkOther},
      {Win, "C:\\Music\\.wav", mkWave},
      {Win, "C:\\Music\\a.Wav", mkWave},
      {Win, "song.mp3 ", mkOther},
      {Win, "", mkOther},
      {Win, "C:\\x.mp3\\", mkOther},
      // The same in POSIX style.
      {Posix, "/music/song.mp3", mkMusic},
      {Posix, "/music/SONG.MP3", mkMusic},
      {Posix, "/music/Song.Mp3", mkMusic},
      {Posix, "/v/clip.mpeg", mkVideo},
      {Posix, "/v/clip.MPG", mkVideo},
      {Posix, "/v/clip.mov", mkOther},
      {Posix, "/m/tune.midi", mkOther},
      {Posix, "/music.old/track", mkOther},
      {Posix, "/music/x.dir\\track", mkOther},
      {Posix, "/music/song.", mkOther},
      {Posix, "/music/.wav", mkWave},
      {Posix, "/music/song.mp3 ", mkOther},
      {Posix, "", mkOther},
      // Non-ASCII bytes never become letters of an extension.
      {Posix, "/m/a.\xcd\xd0\x33", mkOther},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(MediaKindOf(c.path, c.style), c.kind) << c.path;
    // IsVideoFile is checked against the same row, so it must be true exactly for the mkVideo
    // rows.
    EXPECT_EQ(IsVideoFile(c.path, c.style), c.kind == mkVideo) << c.path;
  }
}

TEST(MediaKindsTest, MenuImagePerKind) {
  // The four kinds take the image indices 7 to 10 in this order.
  EXPECT_EQ(MediaKindImage(mkMusic), 7);
  EXPECT_EQ(MediaKindImage(mkWave), 8);
  EXPECT_EQ(MediaKindImage(mkVideo), 9);
  EXPECT_EQ(MediaKindImage(mkOther), 10);
}

// The desktop file and the remote control announce the build's list; it must be the table's.
TEST(MediaKindsTest, TheBuildsMimeListIsTheTables) {
  std::vector<std::string> built;
  // The macro is one comma-separated string split here by hand. For "a,b", the first pass finds
  // the comma at 1 and keeps "a". The second finds none and keeps "b", then ends. A trailing comma
  // adds no empty entry, and an empty string gives an empty list.
  std::string_view rest = BRELLOW_MIME_TYPES;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    built.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  EXPECT_EQ(built, MediaMimeTypes());
  // A row with no MIME type is reported by its extension.
  for (const MediaKindRow& row : MediaKindTable())
    EXPECT_FALSE(row.mimeTypes.empty()) << row.extension << " has no MIME type";
}

}  // namespace
}  // namespace brellow
