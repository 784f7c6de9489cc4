// Open Playlist and Save Playlist: how lines become songs, and what a save writes.
#include <sys/stat.h>

#include "core/Playlist.h"
#include "tests/core/CoreTestSupport.h"

namespace brellow {
namespace {

using Songs = std::vector<std::string>;
using testing::CoreFileTest;
using testing::HostStyle;
using testing::MakeFolder;
using testing::NativePath;
using testing::FsCall;
using testing::LineFileClosed;
using testing::ReadBytes;

using testing::UsedSlots;

TEST(ResolvePlaylistLineTest, RelativeAndAbsoluteLines) {
  constexpr PathStyle Win = PathStyle::Windows;
  constexpr PathStyle Posix = PathStyle::Posix;
  struct Case {
    PathStyle style;
    std::string playlist, line, resolved;
  };
  // A line with a drive part in the given style is kept as it is; other lines are joined to the
  // playlist's folder. So a POSIX playlist prefixes a Windows path, and a Windows playlist
  // prefixes "/x/a.mp3". In Windows style, a line starting with one backslash goes under the
  // playlist's drive, "C:" or "\\\\srv\\share". The Windows root keeps its own backslash, so the
  // join doubles it. In POSIX style "/song1.mp3" does not double, a playlist with no folder leaves
  // the line alone, and "~" is not expanded.
  const Case cases[] = {
      {Win, "C:\\Lists\\party.m3u", "song1.mp3", "C:\\Lists\\song1.mp3"},
      {Win, "C:\\Lists\\party.m3u", "sub\\song2.mp3", "C:\\Lists\\sub\\song2.mp3"},
      {Win, "C:\\Lists\\party.m3u", "D:\\Music\\song3.mp3", "D:\\Music\\song3.mp3"},
      {Win, "C:\\Lists\\party.m3u", "D:song.mp3", "D:song.mp3"},
      {Win, "C:\\Lists\\party.m3u", "\\\\server\\share\\a.mp3", "\\\\server\\share\\a.mp3"},
      {Win, "C:\\party.m3u", "song1.mp3", "C:\\\\song1.mp3"},  // the root keeps its backslash
      {Win, "C:\\Lists\\a.m3u", "\\Music\\x.mp3", "C:\\Music\\x.mp3"},
      {Win, "\\\\srv\\share\\l\\a.m3u", "\\Music\\x.mp3", "\\\\srv\\share\\Music\\x.mp3"},
      {Win, "C:\\Lists\\party.m3u", "", "C:\\Lists\\"},
      {Win, "C:\\Lists\\party.m3u", "/x/a.mp3", "C:\\Lists\\/x/a.mp3"},
      {Posix, "/home/u/list.m3u", "song1.mp3", "/home/u/song1.mp3"},
      {Posix, "/home/u/list.m3u", "sub/song2.mp3", "/home/u/sub/song2.mp3"},
      {Posix, "/home/u/list.m3u", "/music/song3.mp3", "/music/song3.mp3"},
      {Posix, "/list.m3u", "song1.mp3", "/song1.mp3"},
      {Posix, "/home/u/list.m3u", "C:\\Music\\a.mp3", "/home/u/C:\\Music\\a.mp3"},
      {Posix, "/home/u/list.m3u", "~/a.mp3", "/home/u/~/a.mp3"},  // no expansion
      {Posix, "/home/u/list.m3u", "", "/home/u/"},
      {Posix, "list.m3u", "song1.mp3", "song1.mp3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePlaylistLine(c.playlist, c.line, c.style), c.resolved)
        << c.playlist << " + " << c.line;
  }
}

TEST(PlaylistSaveNameTest, AppendsM3uOnlyWithoutExtension) {
  struct Case {
    PathStyle style;
    std::string chosen, saved;
  };
  // Only a name without an extension in the given style gets .m3u. A dot in a folder name does not
  // count, and a bare trailing dot already counts as the extension ".".
  const Case cases[] = {
      {PathStyle::Posix, "/home/u/mylist", "/home/u/mylist.m3u"},
      {PathStyle::Posix, "/home/u/mylist.pls", "/home/u/mylist.pls"},
      {PathStyle::Posix, "/home/u/mylist.txt", "/home/u/mylist.txt"},
      {PathStyle::Posix, "/home/u.d/mylist", "/home/u.d/mylist.m3u"},
      {PathStyle::Posix, "/home/u/mylist.", "/home/u/mylist."},
      {PathStyle::Windows, "C:\\Lists.d\\mylist", "C:\\Lists.d\\mylist.m3u"},
      {PathStyle::Windows, "C:\\Lists\\mylist.m3u", "C:\\Lists\\mylist.m3u"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaylistSaveName(c.chosen, c.style), c.saved) << c.chosen;
  }
}

// Sets up lists/song1.mp3, lists/sub/song2.mp3 and music/song3.mp3 so that playlist lines can
// resolve to existing files. Each Open writes lists/party.m3u afresh.
class PlaylistFileTest : public CoreFileTest {
 protected:
  void SetUp() override {
    CoreFileTest::SetUp();
    ASSERT_TRUE(MakeFolder(dir.Path("lists")));
    ASSERT_TRUE(MakeFolder(dir.Path("lists/sub")));
    ASSERT_TRUE(MakeFolder(dir.Path("music")));
    dir.Write("lists/song1.mp3", "1");
    dir.Write("lists/sub/song2.mp3", "2");
    dir.Write("music/song3.mp3", "3");
  }

  // Reads a playlist of these lines (CR LF ends) from lists/party.m3u into a used state.
  TPlayerState Open(const Songs& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return OpenBytes(bytes);
  }
  TPlayerState OpenBytes(const std::string& bytes) {
    TPlayerState s;
    // The state starts with two used slots, index 1 and a current song, so each test sees what
    // reading clears and what it leaves.
    s.SongCount = 2;
    s.SongIndex = 1;
    s.CurrSong = "/playing.mp3";
    ReadPlaylistFile(f, s, dir.Write("lists/party.m3u", bytes));
    // Every read, good or not, must leave the line file closed.
    EXPECT_TRUE(LineFileClosed(f));
    EXPECT_EQ(s.CurrSong, "/playing.mp3");  // Open never touches the current song
    return s;
  }
};

TEST_F(PlaylistFileTest, RelativeSubFolderAndAbsoluteLines) {
  const TPlayerState s =
      Open({"song1.mp3", HostStyle("sub/song2.mp3"), dir.Path("music/song3.mp3")});
  EXPECT_EQ(UsedSlots(s), (Songs{dir.Path("lists/song1.mp3"), dir.Path("lists/sub/song2.mp3"),
                                 dir.Path("music/song3.mp3")}));
  // After a successful open the index is back at slot 0.
  EXPECT_EQ(s.SongIndex, 0);
}

TEST_F(PlaylistFileTest, LinesThatNameNoFileAreSkipped) {
  const std::string song1 = dir.Path("lists/song1.mp3");
  dir.Write("lists/\xff\xfe latin.mp3", "4");  // not UTF-8, yet an existing file
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(dir.Path("lists/fifo.mp3").c_str(), 0644), 0);
#endif
  // Only the exact "song1.mp3" line and the non-UTF-8 line name existing regular files. Comments,
  // blanks, a folder, a FIFO, devices, a 3 MiB line, a line with an embedded NUL, invalid UTF-8,
  // URLs, shell text and names with added blanks are all dropped.
  Songs lines = {
      "#EXTM3U",
      "#EXTINF:123,Artist - Title",
      "missing.mp3",
      "",
      "sub",       // a folder
      "fifo.mp3",  // must not block
      "/dev/null",
      "/dev/zero",
      std::string(3 * 1024 * 1024, 'L'),
      std::string("song1.mp3\0junk", 14),  // would name song1.mp3 if the NUL cut it short
      "\xc3\x28 invalid.mp3",
      "http://example.com/song1.mp3",
      "file://" + song1,
      "$(touch touched)",
      " song1.mp3",
      "\xff\xfe latin.mp3",
      "song1.mp3",
  };
#ifndef _WIN32
  // Windows itself drops blanks at the end of a name, so there this line names song1.mp3.
  lines.insert(lines.end() - 2, "song1.mp3 ");
#endif
  // The kept songs come out in line order: the non-UTF-8 name before the final song1.mp3.
  const TPlayerState s = Open(lines);
  EXPECT_EQ(UsedSlots(s), (Songs{dir.Path("lists/\xff\xfe latin.mp3"), song1}));
  EXPECT_FALSE(std::filesystem::exists(NativePath(dir.Path("lists/touched"))));  // nothing ran
}

TEST_F(PlaylistFileTest, TakesAtMostTenSongs) {
  Songs lines;
  Songs expected;
  // All twelve files exist, but only the first MaxSongs lines fill slots.
  for (int i = 0; i < 12; ++i) {
    const std::string name = "s" + std::to_string(i) + ".mp3";
    dir.Write("lists/" + name, "x");
    lines.push_back(name);
    if (i < MaxSongs) expected.push_back(dir.Path("lists/" + name));
  }
  EXPECT_EQ(UsedSlots(Open(lines)), expected);
}

TEST_F(PlaylistFileTest, FilesWithoutSongs) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A .pls file is read line by line like any other, and none of its lines resolves to a file. The
  // end mark before the first line stops reading before song1.mp3. In each case both count and
  // index end at 0.
  const Case cases[] = {
      {"empty file", ""},
      {"pls file",
       "[playlist]\r\nFile1=song1.mp3\r\nTitle1=One\r\nLength1=-1\r\nNumberOfEntries=1\r\n"
       "Version=2\r\n"},
      {"end mark first", "\x1asong1.mp3\r\n"},
      {"only missing", "nothing.mp3\nnothing.wav\n"},
  };
  for (const Case& c : cases) {
    const TPlayerState s = OpenBytes(c.bytes);
    EXPECT_EQ(s.SongCount, 0) << c.name;
    EXPECT_EQ(s.SongIndex, 0) << c.name;
  }
}

TEST_F(PlaylistFileTest, LfLineEndsAndNoFinalLineEnd) {
  // A last line without a line end still counts, and bare LF ends work like CR LF.
  const TPlayerState s = OpenBytes("song1.mp3\n" + HostStyle("sub/song2.mp3"));
  EXPECT_EQ(UsedSlots(s), (Songs{dir.Path("lists/song1.mp3"), dir.Path("lists/sub/song2.mp3")}));
}

// A save of the playlist killed half-way left its hidden temporary file; opening the playlist
// removes it (and only ours: another playlist's stays for its own next save).
TEST_F(PlaylistFileTest, OpeningSweepsWhatAnInterruptedSaveOfThatPlaylistLeft) {
  // The leftover's name is a dot, the playlist's file name, a further part and .tmp.
  dir.Write("lists/.party.m3u.k3y9x0ab.tmp", "half a save");
  dir.Write("lists/.other.m3u.k3y9x0ab.tmp", "another playlist's");
  const TPlayerState s = Open({"song1.mp3"});
  EXPECT_EQ(s.SongCount, 1);
  EXPECT_FALSE(std::filesystem::exists(NativePath(dir.Path("lists/.party.m3u.k3y9x0ab.tmp"))));
  EXPECT_TRUE(std::filesystem::exists(NativePath(dir.Path("lists/.other.m3u.k3y9x0ab.tmp"))));
}

TEST_F(PlaylistFileTest, APlaylistThatCannotBeOpened) {
  ASSERT_TRUE(MakeFolder(dir.Path("folder.m3u")));
  struct Case {
    std::string path;
    int code;
  };
  // A missing playlist reports code 2 and a folder reports code 5.
  const Case cases[] = {{dir.Path("missing.m3u"), 2}, {dir.Path("folder.m3u"), 5}};
  for (const Case& c : cases) {
    TPlayerState s;
    s.SongCount = 3;
    s.SongIndex = 2;
    try {
      ReadPlaylistFile(f, s, c.path);
      // Getting here means nothing was thrown, which counts as a failure.
      ADD_FAILURE() << c.path;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Code, c.code) << c.path;
    }
    EXPECT_EQ(s.SongCount, 0) << c.path;  // emptied before the open
    EXPECT_EQ(s.SongIndex, 2) << c.path;  // not reset after a failure
    EXPECT_TRUE(LineFileClosed(f));
  }
}

TEST_F(PlaylistFileTest, AReadFailureKeepsTheSongsReadAndTheIndexInsideThem) {
  // The first read brings every line; the one after it, which would find the end, fails.
  struct Case {
    int indexBefore;
    int indexAfter;  // kept when it still names a slot, else the nearest song read
  };
  // -1 is what removing the only song leaves behind.
  const Case cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {7, 1}};
  // Two songs are read, so index 2 or 7 no longer names a slot and becomes 1, the last song read.
  // -1 becomes 0, while 0 and 1 are kept.
  for (const Case& c : cases) {
    int reads = 0;
    // reads starts at 0 in each case, so every case again lets exactly one read through before
    // EIO.
    fs.Fail(FsCall::Read, [&reads] { return ++reads > 1 ? EIO : 0; });
    TPlayerState s;
    // Nine used slots before the read show that the count is replaced, not added to.
    s.SongCount = 9;
    s.SongIndex = c.indexBefore;
    try {
      ReadPlaylistFile(
          f, s,
          dir.Write("lists/party.m3u", "song1.mp3\r\n" + HostStyle("sub/song2.mp3") + "\r\n"));
      ADD_FAILURE() << "the failed read was not reported";
    } catch (const EInOutError&) {
    }
    EXPECT_EQ(UsedSlots(s), (Songs{dir.Path("lists/song1.mp3"), dir.Path("lists/sub/song2.mp3")}));
    EXPECT_EQ(s.SongIndex, c.indexAfter) << "index before " << c.indexBefore;
    EXPECT_TRUE(LineFileClosed(f));
  }
}

TEST_F(PlaylistFileTest, SaveWritesTheExistingSongsAsHeld) {
  TPlayerState s;
  // song3 appears twice and gone.mp3 never exists. The save skips only the missing file, keeps the
  // duplicate, and writes each path with CR LF.
  const Songs songs = {dir.Path("music/song3.mp3"), dir.Path("music/gone.mp3"),
                       dir.Path("lists/song1.mp3"), dir.Path("music/song3.mp3")};
  for (const std::string& song : songs) AppendSong(s, song);
  // Slot 4 is past SongCount, so its text must not reach the file.
  s.Songs[4] = dir.Path("lists/song1.mp3");  // stale: not part of the playlist
  s.SongIndex = 3;
  const std::string saved = PlaylistSaveName(dir.Path("lists/mylist"));
  EXPECT_EQ(saved, dir.Path("lists/mylist.m3u"));
  WritePlaylistFile(f, s, saved);
  EXPECT_EQ(ReadBytes(saved), songs[0] + "\r\n" + songs[2] + "\r\n" + songs[3] + "\r\n");
  // A successful save resets the index to 0, while memory still holds all four slots.
  EXPECT_EQ(s.SongIndex, 0);
  EXPECT_EQ(UsedSlots(s), songs);  // the missing song stays in the playlist
  EXPECT_TRUE(LineFileClosed(f));

  // Saved, then opened: the same paths in the same order, the missing one excepted.
  TPlayerState reopened;
  // The same line file is reused for the next open once the save has closed it.
  ReadPlaylistFile(f, reopened, saved);
  EXPECT_EQ(UsedSlots(reopened), (Songs{songs[0], songs[2], songs[3]}));
}

TEST_F(PlaylistFileTest, SavingAnEmptyPlaylistWritesAnEmptyFile) {
  TPlayerState s;
  s.SongIndex = -1;
  // The old content is replaced by zero bytes, and the index -1 becomes 0.
  const std::string saved = dir.Write("lists/empty.pls", "old content\r\n");
  WritePlaylistFile(f, s, saved);
  EXPECT_EQ(ReadBytes(saved), "");
  EXPECT_EQ(s.SongIndex, 0);
}

TEST_F(PlaylistFileTest, AFailedSaveKeepsTheFileAndTheIndex) {
  const std::string saved = dir.Write("lists/keep.m3u", "old\r\n");
  TPlayerState s;
  AppendSong(s, dir.Path("lists/song1.mp3"));
  AppendSong(s, dir.Path("music/song3.mp3"));
  s.SongIndex = 1;

  // With every rename refused with EXDEV, the save throws, the file keeps its old bytes and the
  // index stays 1; Heal lifts the refusal before the bytes are read back.
  fs.FailAlways(FsCall::Rename, EXDEV);
  EXPECT_THROW(WritePlaylistFile(f, s, saved), EInOutError);
  fs.Heal();
  EXPECT_EQ(ReadBytes(saved), "old\r\n");
  EXPECT_EQ(s.SongIndex, 1);

  // Saving over a folder reports code 5 and also keeps the index.
  ASSERT_TRUE(MakeFolder(dir.Path("lists/folder.m3u")));
  try {
    WritePlaylistFile(f, s, dir.Path("lists/folder.m3u"));
    ADD_FAILURE() << "saving over a folder succeeded";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code, 5);
  }
  EXPECT_EQ(s.SongIndex, 1);
  EXPECT_TRUE(LineFileClosed(f));
}

}  // namespace
}  // namespace brellow
