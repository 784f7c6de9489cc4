/*
 * Tests the reading and writing of the player's state file through a LineFile over a
 * FaultyFileSystem. The file holds optional flag lines, "Shuffle Mode" then "Fullscreen Mode",
 * then the current song, then one line per used slot. The tests fix the exact bytes written and
 * show that reading undoes writing. Unstorable paths come back as an empty current song or not at
 * all. Other cases cover entries that are not regular files, a folder in the file's place, an
 * interrupted save's leftover, failed saves, and random bytes.
 */
#include <sys/stat.h>

#include <random>

#include "core/StateFile.h"
#include "tests/core/CoreTestSupport.h"

namespace brellow {
namespace {

using Songs = std::vector<std::string>;
using testing::CoreFileTest;
using testing::MakeFolder;
using testing::NativePath;
using testing::FsCall;
using testing::LineFileClosed;
using testing::ReadBytes;

using testing::UsedSlots;

// Sets slots and count directly, so the writer sees exactly these slots.
TPlayerState MakeState(bool shuffle, bool fullScreen, const std::string& curr, const Songs& songs) {
  TPlayerState s;
  s.ShuffleMode = shuffle;
  s.FullScreenMode = fullScreen;
  s.CurrSong = curr;
  for (const std::string& song : songs) s.Songs[static_cast<std::size_t>(s.SongCount++)] = song;
  return s;
}

class StateFileTest : public CoreFileTest {
 protected:
  // The state file lives in the test's own folder under StateFileName.
  std::string path = dir.Path(StateFileName);
};

TEST_F(StateFileTest, ReaderRecognisesFlagLinesOnlyInTheirPlaces) {
  struct Case {
    const char* name;
    std::string bytes;
    bool shuffle, fullScreen;
    std::string curr;
    Songs songs;
  };
  const Songs twelve{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10", "/11", "/12"};
  std::string twelveFile = "/cur\r\n";
  for (const std::string& s : twelve) twelveFile += s + "\r\n";
  // A flag counts only in its place and spelled exactly: Shuffle Mode on the first line,
  // Fullscreen Mode on the first or just after Shuffle Mode. Anywhere else the same text is the
  // current song or a slot. The first other line is the current song, even when empty. Each later
  // line fills a slot, empty ones included, up to MaxSongs, and the end mark stops reading.
  const Case cases[] = {
      {"only shuffle", "Shuffle Mode\r\n", true, false, "", {}},
      {"both flags", "Shuffle Mode\r\nFullscreen Mode\r\n", true, true, "", {}},
      {"only full screen", "Fullscreen Mode\r\n/a.mp3\r\n", false, true, "/a.mp3", {}},
      {"reversed flags",
       "Fullscreen Mode\r\nShuffle Mode\r\n/a.mp3\r\n",
       false,
       true,
       "Shuffle Mode",
       {"/a.mp3"}},
      {"shuffle twice", "Shuffle Mode\r\nShuffle Mode\r\n", true, false, "Shuffle Mode", {}},
      {"lower case", "shuffle mode\r\n/a\r\n", false, false, "shuffle mode", {"/a"}},
      {"trailing space", "Shuffle Mode \r\n/a\r\n", false, false, "Shuffle Mode ", {"/a"}},
      {"leading space", " Fullscreen Mode\r\n", false, false, " Fullscreen Mode", {}},
      {"flag after current song",
       "/cur\r\nShuffle Mode\r\n",
       false,
       false,
       "/cur",
       {"Shuffle Mode"}},
      {"empty file", "", false, false, "", {}},
      {"one empty line", "\r\n", false, false, "", {}},
      {"empty current, three songs",
       "\r\n/a\r\n/b\r\n/c\r\n",
       false,
       false,
       "",
       {"/a", "/b", "/c"}},
      {"empty playlist line kept", "/cur\r\n\r\n/x\r\n", false, false, "/cur", {"", "/x"}},
      {"lf line ends",
       "Shuffle Mode\n/m/b.mp3\n/m/a.mp3\n/m/b.mp3\n",
       true,
       false,
       "/m/b.mp3",
       {"/m/a.mp3", "/m/b.mp3"}},
      {"end mark after flag", "Shuffle Mode\r\n\x1a/x\r\n", true, false, "", {}},
      {"twelve songs", twelveFile, false, false, "/cur",
       Songs(twelve.begin(), twelve.begin() + 10)},
  };
  // Each case rewrites the file and reads it into a fresh state, so no case inherits another's
  // flags or slots.
  for (const Case& c : cases) {
    dir.Write(StateFileName, c.bytes);
    TPlayerState s;
    ReadStateFile(f, path, s);
    EXPECT_EQ(s.ShuffleMode, c.shuffle) << c.name;
    EXPECT_EQ(s.FullScreenMode, c.fullScreen) << c.name;
    EXPECT_EQ(s.CurrSong, c.curr) << c.name;
    EXPECT_EQ(UsedSlots(s), c.songs) << c.name;
    EXPECT_TRUE(LineFileClosed(f)) << c.name;
  }
}

TEST_F(StateFileTest, NothingIsReadUnlessItIsARegularFile) {
  const TPlayerState before = MakeState(false, false, "/keep.mp3", {"/a.mp3"});
  ASSERT_TRUE(MakeFolder(dir.Path("folder")));
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
#endif
  // Each of these is passed over without throwing, the state is left as it was, and the FIFO must
  // not block the read.
  for (const std::string& p : {dir.Path("missing"), dir.Path("folder"), dir.Path("fifo"),
                               std::string("/dev/null"), std::string()}) {
    TPlayerState s = before;
    ReadStateFile(f, p, s);
    EXPECT_EQ(s.CurrSong, "/keep.mp3") << p;
    EXPECT_EQ(UsedSlots(s), Songs{"/a.mp3"}) << p;
    EXPECT_TRUE(LineFileClosed(f)) << p;
  }
}

TEST_F(StateFileTest, WriterBytes) {
  struct Case {
    const char* name;
    TPlayerState state;
    std::string bytes;
  };
  TPlayerState stale = MakeState(false, false, "/c.mp3", {"/a.mp3", "/b.mp3"});
  stale.SongCount = 1;  // slot 1 keeps text that is no longer part of the playlist
  // The writer puts out only the flags that are set, then the current song line, which is empty
  // when there is none. So the initial state is a single CR LF. Then comes one line per used slot;
  // stale slots are left out and missing files are written as held.
  const Case cases[] = {
      {"example", MakeState(true, false, "/music/b.mp3", {"/music/a.mp3", "/music/b.mp3"}),
       "Shuffle Mode\r\n/music/b.mp3\r\n/music/a.mp3\r\n/music/b.mp3\r\n"},
      {"initial state", TPlayerState{}, "\r\n"},
      {"both flags, no song", MakeState(true, true, "", {}),
       "Shuffle Mode\r\nFullscreen Mode\r\n\r\n"},
      {"full screen only", MakeState(false, true, "/v.avi", {}), "Fullscreen Mode\r\n/v.avi\r\n"},
      {"used slots only", stale, "/c.mp3\r\n/a.mp3\r\n"},
      {"missing files are written too", MakeState(false, false, "", {"/no/such/file.mp3"}),
       "\r\n/no/such/file.mp3\r\n"},
  };
  for (const Case& c : cases) {
    WriteStateFile(f, path, c.state);
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;
  }
}

TEST_F(StateFileTest, ReadingUndoesWriting) {
  // Each state must come back with the same flags, current song and used slots, including ten
  // songs and a current song with non-UTF-8 bytes.
  const TPlayerState cases[] = {
      TPlayerState{},
      MakeState(true, true, "/m/b.mp3", {"/m/a.mp3", "/m/b.mp3", "/m/a.mp3"}),
      MakeState(false, true, "", {"/m/a.mp3"}),
      MakeState(true, false, "/m/cleared.mp3", {}),
      MakeState(false, false, "/m/\xff\xfe odd .mp3",
                {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"}),
  };
  for (const TPlayerState& written : cases) {
    WriteStateFile(f, path, written);
    TPlayerState read;
    ReadStateFile(f, path, read);
    EXPECT_EQ(read.ShuffleMode, written.ShuffleMode) << written.CurrSong;
    EXPECT_EQ(read.FullScreenMode, written.FullScreenMode) << written.CurrSong;
    EXPECT_EQ(read.CurrSong, written.CurrSong);
    EXPECT_EQ(UsedSlots(read), UsedSlots(written)) << written.CurrSong;
  }
}

TEST_F(StateFileTest, UnstorablePathsCannotShiftOrCutTheOtherLines) {
  // The current song holds an LF, one slot holds a CR, and one slot starts with the end mark. The
  // current song comes back empty and only /m/b.mp3 is left in the playlist.
  const TPlayerState written = MakeState(false, false, "/m/two\nlines.mp3",
                                         {"/m/a\r.mp3",
                                          "\x1a"
                                          "m.mp3",
                                          "/m/b.mp3"});
  WriteStateFile(f, path, written);
  TPlayerState read;
  ReadStateFile(f, path, read);
  EXPECT_EQ(read.CurrSong, "");
  EXPECT_EQ(UsedSlots(read), Songs{"/m/b.mp3"});
}

TEST_F(StateFileTest, FolderNamedLikeTheStateFile) {
  // A folder in the file's place reads as nothing, and the failed write leaves it a folder.
  ASSERT_TRUE(MakeFolder(path));
  TPlayerState s;
  ReadStateFile(f, path, s);
  EXPECT_EQ(s.SongCount, 0);
  try {
    WriteStateFile(f, path, MakeState(true, false, "/a.mp3", {"/a.mp3"}));
    ADD_FAILURE() << "writing over a folder succeeded";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code, 5);
    EXPECT_STREQ(e.what(), "File access denied");
  }
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(LineFileClosed(f));
}

TEST_F(StateFileTest, ReadingAtStartRemovesWhatAnInterruptedSaveLeft) {
  // A leftover is a dot, the state file's name, a further part and .tmp. A name that goes on after
  // .tmp does not fit and must stay.
  const std::string leftover = std::string(".") + StateFileName + ".k1ll3d00.tmp";
  const std::string someoneElses = std::string(".") + StateFileName + ".notours.tmp.x";
  // Reading removes the leftover whether or not the state file exists. The leftover's Shuffle Mode
  // line is not read, so the flag follows only the real file.
  for (const bool fileExists : {true, false}) {
    std::filesystem::remove(path);
    if (fileExists) WriteStateFile(f, path, MakeState(true, false, "/a.mp3", {"/a.mp3"}));
    dir.Write(leftover, "Shuffle Mode\r\n/half");
    dir.Write(someoneElses, "x");
    TPlayerState s;
    ReadStateFile(f, path, s);
    EXPECT_EQ(s.ShuffleMode, fileExists);
    Songs expected{someoneElses};
    if (fileExists) expected.push_back(StateFileName);
    EXPECT_EQ(dir.Entries(), expected) << "state file exists: " << fileExists;
  }
}

TEST_F(StateFileTest, AFailedWriteKeepsThePreviousFile) {
  WriteStateFile(f, path, MakeState(true, false, "/a.mp3", {"/a.mp3"}));
  const std::string previous = ReadBytes(path);
  // Every sync is refused with ENOSPC. The second save throws, the previous bytes stay, and no
  // temporary file is left in the folder.
  fs.FailAlways(FsCall::Sync, ENOSPC);
  EXPECT_THROW(WriteStateFile(f, path, MakeState(false, false, "/b.mp3", {})), EInOutError);
  fs.Heal();
  EXPECT_EQ(ReadBytes(path), previous);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{StateFileName});
}

// The state file has a second home (the user's state folder), so where its folder takes no new
// file it is never written in place: the save is refused before the file is opened.
TEST_F(StateFileTest, AFolderThatTakesNoNewFileRefusesTheSaveAndTheFileKeepsItsBytes) {
  WriteStateFile(f, path, MakeState(true, false, "/a.mp3", {"/a.mp3", "/b.mp3"}));
  const std::string previous = ReadBytes(path);
  int opened = 0;
  // Creating new files fails, while opening for writing only counts calls. The save throws code 5
  // with opened still 0, so the file was never opened to be written in place.
  fs.FailAlways(FsCall::CreateNew, EACCES);
  fs.Fail(FsCall::OpenForWriting, [&] { return ++opened, 0; });
  try {
    WriteStateFile(f, path, MakeState(false, false, "", {}));
    ADD_FAILURE() << "the save went through";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code, 5);
  }
  fs.Heal();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(ReadBytes(path), previous);
  EXPECT_TRUE(LineFileClosed(f));
}

TEST_F(StateFileTest, BinaryGarbageIsReadWithoutHarm) {
  // Fifty files of 0 to 4095 random bytes, every third one with an LF every seven bytes. Whatever
  // the bytes, the count must stay between 0 and MaxSongs and the line file must end closed.
  std::mt19937 random(7);  // fixed seed: the same files on every run
  for (int round = 0; round < 50; ++round) {
    std::string bytes(random() % 4096, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 256);
    if (round % 3 == 0) {
      for (std::size_t i = 0; i < bytes.size(); i += 7) bytes[i] = '\n';  // many short lines
    }
    dir.Write(StateFileName, bytes);
    TPlayerState s;
    ReadStateFile(f, path, s);
    EXPECT_GE(s.SongCount, 0);
    EXPECT_LE(s.SongCount, MaxSongs);
    EXPECT_TRUE(LineFileClosed(f));
  }
}

}  // namespace
}  // namespace brellow
