// The playlist commands of the popup menu: New, Add, Remove, Open and Save, with their dialogs
// scripted on the fake backend, and what they leave of the song that plays.
#include "core/Playlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/AppFixture.h"

namespace brellow {
namespace {

using testing::HostStyle;
using testing::NativePath;
using testing::ReadBytes;
using testing::WriteBytes;

using plat::TMPModes;
using plat::TMsgIcon;

class PlaylistTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    EndSplash();
  }
  void AnswerDialog(const std::string& path, std::function<void()> whileOpen = {}) {
    backend.dialogAnswers.push_back({std::move(whileOpen), true, path});
  }
  void CancelDialog() { backend.dialogAnswers.push_back({{}, false, ""}); }
  std::vector<std::string> Playlist() {
    return {Main().Songs.begin(), Main().Songs.begin() + Main().SongCount};
  }
  // An empty file at a path under the test folder; returns its full path.
  std::string MakeFile(const std::string& relativePath) { return PlaylistFile(relativePath, {}); }
  // A playlist file of these lines, each ended by CR LF.
  std::string PlaylistFile(const std::string& relativePath, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    const std::string path = At(relativePath);
    std::filesystem::create_directories(NativePath(path).parent_path());
    WriteBytes(path, bytes);
    return path;
  }
};

TEST_F(PlaylistTest, NewPlaylistLetsTheSongPlayToItsEndThenTheWatchStops) {
  SetPlaylist({Song("a.mp3", 2500), Song("b.mp3")});
  PlaySlot(0);

  ChooseMenuItem(Main().mnuNew);
  EXPECT_EQ(Main().SongCount, 0);
  EXPECT_EQ(Main().CurrSong, Main().Songs[0]);  // the slot keeps its old text
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);

  backend.Advance(1000);
  EXPECT_FALSE(Main().tmrPlay.Enabled());
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  backend.Advance(5000);
  EXPECT_EQ(Device().Position(), 2500);  // played to its end, nothing followed
  EXPECT_EQ(Device().openCount, 1);
}

TEST_F(PlaylistTest, AddToAnEmptyPlaylistStartsTheSongAtOnce) {
  SetPlaylist({Song("old.mp3", 10000)});
  PlaySlot(0);
  ChooseMenuItem(Main().mnuNew);  // the old song plays on from a cleared playlist
  const std::string added = Song("new.mp3");
  AnswerDialog(added);

  ChooseMenuItem(Main().mnuAdd);

  ASSERT_EQ(backend.dialogsShown.size(), 1u);
  EXPECT_EQ(backend.dialogsShown[0], &Main().OD);
  EXPECT_EQ(Playlist(), (std::vector<std::string>{added}));
  EXPECT_EQ(Main().CurrSong, added);
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_EQ(Device().path, added);
  EXPECT_EQ(Device().openCount, 2);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
}

// The first song added cannot be opened: the error is shown, the song that played is gone with
// the old device, and the added song stays in the playlist as the current song.
TEST_F(PlaylistTest, AddOfASongThatCannotBeOpenedKeepsItAsTheCurrentSong) {
  SetPlaylist({Song("old.mp3", 10000)});
  PlaySlot(0);
  ChooseMenuItem(Main().mnuNew);
  const std::string added = Song("broken.mp3");
  backend.media.failures[added] = "The file is not a song this player can play";
  AnswerDialog(added);

  ChooseMenuItem(Main().mnuAdd);

  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].caption, "Quenloft");
  EXPECT_EQ(backend.messages[0].text, "The file is not a song this player can play.");
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
  EXPECT_EQ(Playlist(), (std::vector<std::string>{added}));
  EXPECT_EQ(Main().CurrSong, added);
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_FALSE(Device().IsOpen());
}

TEST_F(PlaylistTest, AddToAPlaylistAppendsWithoutTouchingPlayback) {
  const std::string a = Song("a.mp3");
  SetPlaylist({a});
  PlaySlot(0);
  AnswerDialog(Song("b.mp3"));
  AnswerDialog(a);  // the same file twice fills two slots

  ChooseMenuItem(Main().mnuAdd);
  ChooseMenuItem(Main().mnuAdd);

  EXPECT_EQ(Playlist(), (std::vector<std::string>{a, Song("b.mp3"), a}));
  EXPECT_EQ(Main().CurrSong, a);
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_EQ(Device().openCount, 1);
}

TEST_F(PlaylistTest, EleventhAddIsRefusedWithoutADialog) {
  std::vector<std::string> ten;
  for (int i = 0; i < MaxSongs; ++i) ten.push_back(Song("s" + std::to_string(i) + ".mp3"));
  SetPlaylist(ten);
  AnswerDialog(Song("eleven.mp3"));

  ChooseMenuItem(Main().mnuAdd);

  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].caption, "Quenloft");
  EXPECT_EQ(backend.messages[0].text, "You cannot have more than 10 songs in playlist");
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::None);
  EXPECT_TRUE(backend.dialogsShown.empty());
  EXPECT_EQ(backend.dialogAnswers.size(), 1u);
  EXPECT_EQ(Playlist(), ten);
}

// The watch keeps ticking while the dialog waits: the next song starts meanwhile, and the added
// song then goes to the end without disturbing it.
TEST_F(PlaylistTest, SongEndingWhileTheAddDialogIsOpenStartsTheNext) {
  SetPlaylist({Song("a.mp3", 1000), Song("b.mp3")});
  PlaySlot(0);
  const std::string c = Song("c.mp3");
  AnswerDialog(c, [this] {
    backend.Advance(1000);
    EXPECT_EQ(Main().CurrSong, Main().Songs[1]);  // b started while the dialog was open
  });

  ChooseMenuItem(Main().mnuAdd);

  EXPECT_EQ(Playlist(), (std::vector<std::string>{Main().Songs[0], Main().Songs[1], c}));
  EXPECT_EQ(Main().CurrSong, Main().Songs[1]);
  EXPECT_EQ(Main().SongIndex, 1);
  EXPECT_EQ(Device().path, Main().Songs[1]);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
}

// Another Add chosen while the first one's dialog is open fills the last slot; the first one
// must then refuse rather than write an eleventh song.
TEST_F(PlaylistTest, PlaylistFilledWhileTheAddDialogIsOpenIsRefusedAfterItCloses) {
  std::vector<std::string> nine;
  for (int i = 0; i < MaxSongs - 1; ++i) nine.push_back(Song("s" + std::to_string(i) + ".mp3"));
  SetPlaylist(nine);
  const std::string inner = Song("inner.mp3");
  AnswerDialog(Song("outer.mp3"), [this] { ChooseMenuItem(Main().mnuAdd); });
  AnswerDialog(inner);

  ChooseMenuItem(Main().mnuAdd);

  EXPECT_EQ(backend.dialogsShown.size(), 2u);
  EXPECT_EQ(Main().SongCount, MaxSongs);
  EXPECT_EQ(Main().Songs[MaxSongs - 1], inner);
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].text, "You cannot have more than 10 songs in playlist");
}

// One path per line in the playlist and state files: a line break inside a path would come back
// as two wrong entries, so such a path is refused.
TEST_F(PlaylistTest, PathWithALineBreakIsRefused) {
  for (const char* name : {"two\nlines.mp3", "two\rlines.mp3", "two\r\nlines.mp3"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(name)));
    backend.messages.clear();
    const std::string path = At("media/") + name;
    AnswerDialog(path);

    ChooseMenuItem(Main().mnuAdd);

    EXPECT_EQ(Main().SongCount, 0);
    EXPECT_EQ(Main().CurrSong, "");
    EXPECT_EQ(Device().openCount, 0);
    ASSERT_EQ(backend.messages.size(), 1u);
    EXPECT_EQ(backend.messages[0].text.rfind(path, 0), 0u);  // the box starts with the path
    EXPECT_EQ(backend.messages[0].icon, TMsgIcon::None);
  }
}

TEST_F(PlaylistTest, CancelledDialogsChangeNothing) {
  struct Case {
    const char* name;
    plat::TMenuItem TfrmMain::*item;
  };
  for (const Case& c : {Case{"Add", &TfrmMain::mnuAdd}, Case{"Open", &TfrmMain::mnuOpen},
                        Case{"Save", &TfrmMain::mnuSave}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = {Song("a.mp3"), Song("b.mp3")};
    SetPlaylist(before);
    Main().SongIndex = 1;
    const auto filesBefore = std::distance(std::filesystem::recursive_directory_iterator(Dir()),
                                           std::filesystem::recursive_directory_iterator());
    CancelDialog();

    ChooseMenuItem(Main().*c.item);

    EXPECT_EQ(Playlist(), before);
    EXPECT_EQ(Main().SongIndex, 1);
    EXPECT_TRUE(backend.messages.empty());
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(Dir()),
                            std::filesystem::recursive_directory_iterator()),
              filesBefore);
  }
}

TEST_F(PlaylistTest, RemoveMovesLaterSongsDownAndLeavesPlaybackAlone) {
  struct Case {
    const char* name;
    int count;
    int playing;  // slot that plays, and SongIndex
    int slot;     // slot removed
    std::vector<int> left;
    int index;
  };
  const Case cases[] = {
      {"slot 0 while slot 1 plays", 3, 1, 0, {1, 2}, 1},
      {"the only song", 1, 0, 0, {}, -1},
      {"the last slot while it plays", 3, 2, 2, {0, 1}, 1},
      {"a later slot", 3, 0, 1, {0, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> songs;
    for (int i = 0; i < c.count; ++i) songs.push_back(Song("r" + std::to_string(i) + ".mp3"));
    SetPlaylist(songs);
    PlaySlot(c.playing);
    const int opens = Device().openCount;

    ChooseMenuItem(*Main().RemoveItem(c.slot));

    std::vector<std::string> expected;
    for (int i : c.left) expected.push_back(songs[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Playlist(), expected);
    EXPECT_EQ(Main().SongIndex, c.index);
    EXPECT_EQ(Main().CurrSong, songs[static_cast<std::size_t>(c.playing)]);
    EXPECT_EQ(Device().path, Main().CurrSong);
    EXPECT_EQ(Device().openCount, opens);
    EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  }
}

TEST_F(PlaylistTest, RemoveItemOfAnUnusedSlotDoesNothing) {
  const std::vector<std::string> songs = {Song("a.mp3"), Song("b.mp3"), Song("c.mp3")};
  SetPlaylist(songs);
  Main().SongIndex = 2;

  Main().RemoveItem(5)->Click();

  EXPECT_EQ(Playlist(), songs);
  EXPECT_EQ(Main().SongIndex, 2);
}

TEST_F(PlaylistTest, OpenTakesExistingPathsRelativeToThePlaylist) {
  const std::string absolute = Song("elsewhere.mp3");
  MakeFile("lists/song1.mp3");
  MakeFile("lists/sub/song2.mp3");
  const std::string list =
      PlaylistFile("lists/party.m3u", {"#EXTM3U", "#EXTINF:61,Someone - Song One", "song1.mp3",
                                       HostStyle("sub/song2.mp3"), absolute, "gone.mp3", ""});
  const std::string playing = Song("playing.mp3");
  SetPlaylist({Song("x.mp3"), playing});
  PlaySlot(1);
  AnswerDialog(list);

  ChooseMenuItem(Main().mnuOpen);

  EXPECT_EQ(backend.dialogsShown.back(), &Main().OPD);
  EXPECT_EQ(Playlist(), (std::vector<std::string>{At("lists/song1.mp3"),
                                                  At("lists/sub/song2.mp3"), absolute}));
  EXPECT_EQ(Main().SongIndex, 0);
  // The song that plays is untouched, whether or not the new playlist holds it.
  EXPECT_EQ(Main().CurrSong, playing);
  EXPECT_EQ(Device().path, Main().CurrSong);
  EXPECT_EQ(Device().openCount, 1);
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(PlaylistTest, OpenTakesTheFirstTenSongs) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "t" + std::to_string(100 + i) + ".mp3";
    MakeFile("lists/" + name);
    lines.push_back(name);
  }
  AnswerDialog(PlaylistFile("lists/twelve.m3u", lines));

  ChooseMenuItem(Main().mnuOpen);

  ASSERT_EQ(Main().SongCount, MaxSongs);
  EXPECT_EQ(Main().Songs[0], At("lists/t101.mp3"));
  EXPECT_EQ(Main().Songs[9], At("lists/t110.mp3"));
}

// A PLS file names its songs behind keys, so no line is a path by itself.
TEST_F(PlaylistTest, OpenOfAFileWithoutPathLinesEmptiesThePlaylist) {
  MakeFile("lists/song1.mp3");
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"lists/party.pls",
       {"[playlist]", "File1=song1.mp3", "Title1=Song One", "NumberOfEntries=1", "Version=2"}},
      {"lists/empty.m3u", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetPlaylist({Song("a.mp3"), Song("b.mp3")});
    Main().SongIndex = 1;
    AnswerDialog(PlaylistFile(c.file, c.lines));

    ChooseMenuItem(Main().mnuOpen);

    EXPECT_EQ(Main().SongCount, 0);
    EXPECT_EQ(Main().SongIndex, 0);
    EXPECT_TRUE(backend.messages.empty());
  }
}

// The file went away between the dialog and the read: the error is shown, and the playlist has
// been emptied already.
TEST_F(PlaylistTest, OpenOfAVanishedFileReportsTheError) {
  SetPlaylist({Song("a.mp3"), Song("b.mp3")});
  Main().SongIndex = 1;
  AnswerDialog(At("lists/vanished.m3u"));

  ChooseMenuItem(Main().mnuOpen);

  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
  // Its folder is gone too: Windows calls that a missing path, shown as its code 3.
  EXPECT_EQ(backend.messages[0].text,
            PathDelimiter() == '\\' ? "Invalid filename." : "File not found.");
  EXPECT_EQ(Main().SongCount, 0);
  EXPECT_EQ(Main().SongIndex, 1);
}

TEST_F(PlaylistTest, SaveWithoutExtensionWritesM3uAndOffersThatName) {
  const std::string a = Song("a.mp3");
  const std::string b = Song("b.mp3");
  SetPlaylist({a, MissingMedia("gone.mp3"), b});
  Main().SongIndex = 2;
  AnswerDialog(At("mylist"));

  ChooseMenuItem(Main().mnuSave);

  EXPECT_EQ(backend.dialogsShown.back(), &Main().SPD);
  EXPECT_EQ(ReadBytes(At("mylist.m3u")), a + "\r\n" + b + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(At("mylist")));
  EXPECT_EQ(Main().SPD.FileName, At("mylist.m3u"));
  EXPECT_EQ(Main().SongCount, 3);  // the missing song stays in the playlist
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_TRUE(backend.questions.empty());
  EXPECT_TRUE(backend.messages.empty());
}

// The save dialog judged the name as typed; replacing a file that only the appended ".m3u"
// names needs its own yes. A name that already had its extension was asked about by the dialog.
TEST_F(PlaylistTest, SaveAsksBeforeReplacingAFileNamedOnlyByTheAddedExtension) {
  struct Case {
    const char* name;
    const char* chosen;
    const char* written;
    bool asks;
    bool answer;
  };
  const Case cases[] = {
      {"no keeps the old file", "mylist", "mylist.m3u", true, false},
      {"yes replaces it", "mylist", "mylist.m3u", true, true},
      {"typed extension", "mylist.pls", "mylist.pls", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.questions.clear();
    const std::string target = Dir() + c.written;
    WriteBytes(target, "old\r\n");
    const std::string a = Song("a.mp3");
    SetPlaylist({a});
    Main().SongIndex = 0;
    const std::string x = Song("x.mp3");
    AnswerDialog(x);
    ChooseMenuItem(Main().mnuAdd);  // appending after the old file was written
    Main().SongIndex = 1;
    backend.confirmAnswers.push_back(c.answer);
    AnswerDialog(Dir() + c.chosen);

    ChooseMenuItem(Main().mnuSave);

    const bool replaced = !c.asks || c.answer;
    if (c.asks) {
      ASSERT_EQ(backend.questions.size(), 1u);
      EXPECT_EQ(backend.questions[0].caption, "Quenloft");
      EXPECT_NE(backend.questions[0].text.find(target), std::string::npos);
    } else {
      EXPECT_TRUE(backend.questions.empty());
      backend.confirmAnswers.clear();
    }
    EXPECT_EQ(ReadBytes(target), replaced ? a + "\r\n" + x + "\r\n" : "old\r\n");
    EXPECT_EQ(Main().SongIndex, replaced ? 0 : 1);
    EXPECT_EQ(Main().SPD.FileName, target);
  }
}

TEST_F(PlaylistTest, SaveIntoAMissingFolderReportsTheErrorAndKeepsTheIndex) {
  SetPlaylist({Song("a.mp3"), Song("b.mp3")});
  Main().SongIndex = 1;
  AnswerDialog(At("no-such-folder/list.m3u"));

  ChooseMenuItem(Main().mnuSave);

  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
  EXPECT_EQ(Main().SongIndex, 1);
}

TEST_F(PlaylistTest, SaveThenOpenGivesTheSamePathsInOrder) {
  const std::string a = Song("a.mp3");
  const std::string b = Song("deeper/b.avi");
  SetPlaylist({a, MissingMedia("gone.mp3"), b, a});
  AnswerDialog(At("round.m3u"));
  ChooseMenuItem(Main().mnuSave);
  ChooseMenuItem(Main().mnuNew);
  AnswerDialog(At("round.m3u"));

  ChooseMenuItem(Main().mnuOpen);

  EXPECT_EQ(Playlist(), (std::vector<std::string>{a, b, a}));
  EXPECT_TRUE(backend.messages.empty());
}

}  // namespace
}  // namespace brellow
