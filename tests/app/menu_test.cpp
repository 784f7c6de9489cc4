// The popup menu: its items as loaded, the refresh before each opening, and Shuffle.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/app/AppFixture.h"

namespace brellow::testing {
namespace {

class MenuTest : public AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    EndSplash();
  }
  // Puts a playlist and a current song into the state, as the commands would leave them.
  void SetState(const std::vector<std::string>& songs, const std::string& current) {
    for (std::size_t i = 0; i < songs.size(); ++i) Main().Songs[i] = songs[i];
    Main().SongCount = int(songs.size());
    Main().CurrSong = current;
  }
  std::vector<std::string> SongCaptions() {
    std::vector<plat::TMenuItem*> items;
    for (int i = 0; i < MaxSongs; ++i) items.push_back(Main().SongItem(i));
    return ShownCaptions(items);
  }
  std::vector<bool> SongChecks() {
    std::vector<bool> checks;
    for (int i = 0; i < Main().SongCount; ++i) checks.push_back(Main().SongItem(i)->Checked);
    return checks;
  }
};

// Song and remove items are found by slot through the menu's own order: the handlers read the
// slot from Tag, so item order, Tag and SongItem/RemoveItem must agree.
TEST_F(MenuTest, SlotItemsAgreeOnOrderTagAndHandler) {
  auto& menu = Main().mnuMain;
  ASSERT_EQ(menu.Items.size(), 24u);
  EXPECT_EQ(menu.Images, &Main().imlMenu);
  EXPECT_EQ(Main().imlMenu.Images.size(), 12u);
  EXPECT_EQ(menu.Items[5], &Main().mnuRemove);
  ASSERT_EQ(Main().mnuRemove.Items.size(), std::size_t(MaxSongs));
  for (int slot = 0; slot < MaxSongs; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(menu.Items[std::size_t(11 + slot)], Main().SongItem(slot));
    EXPECT_EQ(Main().mnuRemove.Items[std::size_t(slot)], Main().RemoveItem(slot));
    EXPECT_EQ(Main().SongItem(slot)->Tag, slot);
    EXPECT_EQ(Main().RemoveItem(slot)->Tag, slot);
    EXPECT_TRUE(Main().SongItem(slot)->OnClick);
    EXPECT_TRUE(Main().RemoveItem(slot)->OnClick);
    EXPECT_EQ(Main().RemoveItem(slot)->ImageIndex, 4);
  }
  EXPECT_EQ(Main().SongItem(0), &Main().mnuSong1);
  EXPECT_EQ(Main().SongItem(9), &Main().mnuSong0);
  EXPECT_EQ(Main().RemoveItem(9), &Main().mnuRemove0);
  EXPECT_EQ(Main().SongItem(10), nullptr);
  EXPECT_EQ(Main().RemoveItem(-1), nullptr);
  // Every picture an item names exists in the list.
  for (const auto* item : menu.Items) EXPECT_LT(item->ImageIndex, 12) << item->Name;
  // The full-screen mode is not shown in the menu.
  EXPECT_FALSE(Main().mnuFullScreen.Checked);
}

// The items that carry check marks at times say so, so that a menu drawn elsewhere keeps the
// box's place on them; nothing else does.
TEST_F(MenuTest, OnlyShuffleAndTheSongsCanCarryACheckMark) {
  auto checkable = [](const plat::TMenuItem* item) { return item->Checkable; };
  std::vector<std::string> names;
  for (const auto* item : Main().mnuMain.Items) {
    if (checkable(item)) names.push_back(item->Name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"mnuShuffle", "mnuSong1", "mnuSong2", "mnuSong3",
                                             "mnuSong4", "mnuSong5", "mnuSong6", "mnuSong7",
                                             "mnuSong8", "mnuSong9", "mnuSong0"}));
  for (const auto* item : Main().mnuRemove.Items) EXPECT_FALSE(checkable(item)) << item->Name;
}

TEST_F(MenuTest, EmptyPlaylistWithoutCurrentSong) {
  OpenMenu();
  EXPECT_EQ(ShownCaptions(Main().mnuMain.Items),
            (std::vector<std::string>{"&New Playlist", "&Open Playlist...", "&Save Playlist", "-",
                                      "Add &Song...", "&Remove Song", "&Shuffle", "-", "(NoSong)",
                                      "-", "&About...", "E&xit"}));
  EXPECT_FALSE(Main().mnuRemove.Enabled);
  EXPECT_FALSE(Main().mnuCurrSong.Enabled);
  EXPECT_FALSE(Main().mnuSep.Visible);
  EXPECT_FALSE(Main().mnuShuffle.Checked);
  EXPECT_EQ(ShownCaptions(Main().mnuRemove.Items), std::vector<std::string>{});
}

TEST_F(MenuTest, ThreeSongsWithTheSecondCurrent) {
  SetState({HostPath("/m/a.mp3"), HostPath("/m/b.wav"), HostPath("/m/c.avi")}, HostPath("/m/b.wav"));
  Main().SongIndex = 0;
  OpenMenu();
  const std::vector<std::string> captions{"&1. a.mp3", "&2. b.wav", "&3. c.avi"};
  EXPECT_EQ(SongCaptions(), captions);
  EXPECT_EQ(ShownCaptions(Main().mnuRemove.Items), captions);
  EXPECT_EQ(Main().SongItem(0)->ImageIndex, 7);
  EXPECT_EQ(Main().SongItem(1)->ImageIndex, 8);
  EXPECT_EQ(Main().SongItem(2)->ImageIndex, 9);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Main().RemoveItem(i)->ImageIndex, 4);
    EXPECT_FALSE(Main().RemoveItem(i)->Checked);
  }
  EXPECT_EQ(SongChecks(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Main().SongIndex, 1);
  EXPECT_TRUE(Main().mnuRemove.Enabled);
  EXPECT_TRUE(Main().mnuSep.Visible);
  EXPECT_EQ(Main().mnuCurrSong.Caption, "b.wav");
  EXPECT_FALSE(Main().mnuFullScreen.Visible);
}

TEST_F(MenuTest, TenSongsNumberUpToTen) {
  std::vector<std::string> songs;
  for (char c = 'a'; c <= 'j'; ++c) songs.push_back(HostPath("/m/") + c + ".mid");
  SetState(songs, "");
  OpenMenu();
  const auto captions = SongCaptions();
  ASSERT_EQ(captions.size(), 10u);
  EXPECT_EQ(captions[0], "&1. a.mid");
  EXPECT_EQ(captions[8], "&9. i.mid");
  EXPECT_EQ(captions[9], "&10. j.mid");
  EXPECT_EQ(ShownCaptions(Main().mnuRemove.Items), captions);
  EXPECT_EQ(Main().mnuCurrSong.Caption, "(NoSong)");
}

// What the refresh makes of the state, case by case. SongIndex starts at `indexBefore` so that
// "unchanged" and "set" can be told apart.
TEST_F(MenuTest, RefreshCases) {
  struct Case {
    const char* name;
    std::vector<std::string> songs;
    std::string current;
    int indexBefore;
    std::vector<std::string> captions;
    std::vector<bool> checks;
    int indexAfter;
    std::string currentCaption;
    bool fullScreenShown;
  };
  const Case cases[] = {
      {"letter case differs: no match",
       {HostPath("/m/x.mp3"), HostPath("/m/a.mp3")},
       HostPath("/m/A.MP3"),
       1,
       {"&1. x.mp3", "&2. a.mp3"},
       {false, false},
       1,
       "A.MP3",
       false},
      {"current song twice: the later slot wins",
       {HostPath("/m/a.mp3"), HostPath("/m/b.mp3"), HostPath("/m/a.mp3")},
       HostPath("/m/a.mp3"),
       1,
       {"&1. a.mp3", "&2. b.mp3", "&3. a.mp3"},
       {true, false, true},
       2,
       "a.mp3",
       false},
      {"current song not in the playlist", {}, HostPath("/m/Clip.AVI"), 0, {}, {}, 0, "Clip.AVI", true},
      {"current video outside a non-empty playlist",
       {HostPath("/m/a.wav")},
       HostPath("/v/clip.mpeg"),
       0,
       {"&1. a.wav"},
       {false},
       0,
       "clip.mpeg",
       true},
      {"a path ending in its separator has an empty name",
       {HostPath("/m/folder/")},
       HostPath("/m/folder/"),
       0,
       {"&1. "},
       {true},
       0,
       "",
       false},
      {"an ampersand in a file name shows as written",
       {HostPath("/m/Rock & Roll.mp3"), HostPath("/m/R&&B.mod")},
       HostPath("/m/R&&B.mod"),
       0,
       {"&1. Rock && Roll.mp3", "&2. R&&&&B.mod"},
       {false, true},
       1,
       "R&&&&B.mod",
       false},
      {"current song not a video while the playlist holds one",
       {HostPath("/v/clip.avi"), HostPath("/m/a.mp3")},
       HostPath("/m/a.mp3"),
       0,
       {"&1. clip.avi", "&2. a.mp3"},
       {false, true},
       1,
       "a.mp3",
       false},
      {"a name without folder",
       {"song.xm"},
       "song.xm",
       0,
       {"&1. song.xm"},
       {true},
       0,
       "song.xm",
       false},
  };
  // The full-screen mode changes nothing the refresh shows: every case runs with it off and on.
  for (const Case& c : cases) {
    for (const bool fullScreenMode : {false, true}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(fullScreenMode ? "full-screen mode on" : "full-screen mode off");
      SetState(c.songs, c.current);
      Main().SongIndex = c.indexBefore;
      Main().FullScreenMode = fullScreenMode;
      OpenMenu();
      EXPECT_EQ(Main().FullScreenMode, fullScreenMode);
      EXPECT_EQ(SongCaptions(), c.captions);
      EXPECT_EQ(ShownCaptions(Main().mnuRemove.Items), c.captions);
      EXPECT_EQ(SongChecks(), c.checks);
      EXPECT_EQ(Main().SongIndex, c.indexAfter);
      EXPECT_EQ(Main().mnuCurrSong.Caption, c.currentCaption);
      EXPECT_EQ(Main().mnuFullScreen.Visible, c.fullScreenShown);
      EXPECT_FALSE(Main().mnuFullScreen.Checked);
      EXPECT_EQ(Main().mnuRemove.Enabled, !c.songs.empty());
      EXPECT_EQ(Main().mnuSep.Visible, !c.songs.empty());
    }
  }
}

TEST_F(MenuTest, KindPictureFollowsEachSlot) {
  SetState({HostPath("/m/a.MID"), HostPath("/m/b.rmi"), HostPath("/m/c.Mp2"), HostPath("/m/d.mod"), HostPath("/m/e.WAV"), HostPath("/m/f.mpg"), HostPath("/m/g.ogg"),
            HostPath("/m/noext"), HostPath("/m/h.mp3.txt"), HostPath("/m/i.mpeg")},
           "");
  OpenMenu();
  std::vector<int> images;
  for (int i = 0; i < MaxSongs; ++i) images.push_back(Main().SongItem(i)->ImageIndex);
  EXPECT_EQ(images, (std::vector<int>{7, 7, 7, 7, 8, 9, 10, 10, 10, 9}));
}

TEST_F(MenuTest, ShrunkPlaylistHidesTheStaleSlots) {
  SetState({HostPath("/m/a.mp3"), HostPath("/m/b.mp3"), HostPath("/m/c.mp3")}, HostPath("/m/c.mp3"));
  OpenMenu();
  Main().SongCount = 1;  // as Remove Song or New Playlist leave it: the old text stays
  OpenMenu();
  EXPECT_EQ(SongCaptions(), std::vector<std::string>{"&1. a.mp3"});
  EXPECT_EQ(ShownCaptions(Main().mnuRemove.Items), std::vector<std::string>{"&1. a.mp3"});
  Main().SongCount = 0;
  Main().SongIndex = -1;  // after the only song was removed
  OpenMenu();
  EXPECT_EQ(SongCaptions(), std::vector<std::string>{});
  EXPECT_FALSE(Main().mnuRemove.Enabled);
  EXPECT_FALSE(Main().mnuSep.Visible);
  EXPECT_EQ(Main().SongIndex, -1);
  EXPECT_EQ(Main().mnuCurrSong.Caption, "c.mp3");
}

TEST_F(MenuTest, ShuffleTogglesAtOnceAndTheCheckFollowsAtTheNextOpening) {
  ChooseMenuItem(Main().mnuShuffle);
  EXPECT_TRUE(Main().ShuffleMode);
  EXPECT_FALSE(Main().mnuShuffle.Checked);
  OpenMenu();
  EXPECT_TRUE(Main().mnuShuffle.Checked);
  ChooseMenuItem(Main().mnuShuffle);
  EXPECT_FALSE(Main().ShuffleMode);
  OpenMenu();
  EXPECT_FALSE(Main().mnuShuffle.Checked);
}

// Every item's data, depth first, one line each: what a description of the menu would carry.
std::vector<std::string> ItemData(const std::vector<plat::TMenuItem*>& items) {
  std::vector<std::string> lines;
  for (const plat::TMenuItem* item : items) {
    lines.push_back(item->Name + " " + item->Caption + " v" + std::to_string(item->Visible) +
                    " e" + std::to_string(item->Enabled) + " c" + std::to_string(item->Checked) +
                    " i" + std::to_string(item->ImageIndex));
    for (const std::string& line : ItemData(item->Items)) lines.push_back("  " + line);
  }
  return lines;
}

// The preview shows what the next opening will show, after any command, while the items keep
// the data of the last opening and SongIndex stays where the command left it: only an opening
// brings SongIndex back to the current song (removing the song before the current one shows
// the difference).
TEST_F(MenuTest, PreviewShowsTheNextOpeningAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void()> command;
  };
  const Case cases[] = {
      {"Shuffle picked in the menu", [this] { ChooseMenuItem(Main().mnuShuffle); }},
      {"Next Song icon", [this] { Main().trayNext.LeftButtonReleased(); }},
      {"the song before the current one removed",
       [this] { Dispatch([this] { Main().mnuRemove0Click(Main().RemoveItem(0)); }); }},
      {"New Playlist", [this] { ChooseMenuItem(Main().mnuNew); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPlaylist({Song("a.mp3"), Song("b.wav"), Song("c.avi")});
    PlaySlot(1);
    OpenMenu();
    c.command();
    const std::vector<std::string> before = ItemData(Main().mnuMain.Items);
    const int indexBefore = Main().SongIndex;

    std::vector<std::string> previewed;
    ASSERT_TRUE(Main().mnuMain.Preview([&] { previewed = ItemData(Main().mnuMain.Items); }));
    EXPECT_EQ(ItemData(Main().mnuMain.Items), before);
    EXPECT_EQ(Main().SongIndex, indexBefore);
    EXPECT_NE(previewed, before);  // each command changes what the menu shows

    OpenMenu();
    EXPECT_EQ(ItemData(Main().mnuMain.Items), previewed);
  }
}

// A preview that fails gives every item back what it had, and reads nothing.
TEST_F(MenuTest, APreviewThatRaisesLeavesTheItemsAsTheyWere) {
  SetPlaylist({Song("a.mp3"), Song("b.wav")});
  PlaySlot(0);
  OpenMenu();
  const std::vector<std::string> before = ItemData(Main().mnuMain.Items);
  Main().mnuMain.OnPreview = [this](plat::TObject*) {
    Main().ShowStateInMenu();
    Main().mnuSong1.Checked = !Main().mnuSong1.Checked;
    Main().mnuRemove.Items.clear();
    throw std::runtime_error("halfway");
  };
  bool read = false;
  EXPECT_FALSE(Main().mnuMain.Preview([&] { read = true; }));
  EXPECT_FALSE(read);
  EXPECT_EQ(ItemData(Main().mnuMain.Items), before);
}

// The refresh runs before the menu shows, whichever icon opens it: each opening shows the state
// of its moment, though the state changed since the opening before.
TEST_F(MenuTest, EveryIconOpensTheSameRefreshedMenu) {
  using Shown = std::vector<std::string>;
  const auto menu = [](const char* shuffle, Shown middle) {
    Shown all{"&New Playlist", "&Open Playlist...", "&Save Playlist", "-",
              "Add &Song...",  "&Remove Song",      shuffle};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"-", "&About...", "E&xit"});
    return all;
  };
  struct Case {
    plat::TTrayIcon TfrmMain::*icon;
    std::vector<std::string> songs;
    std::string current;
    bool shuffle;
    Shown shown;  // "+ " marks a check
  };
  const Case cases[] = {
      {&TfrmMain::trayPrev, {}, "", false, menu("&Shuffle", {"-", "(NoSong)"})},
      {&TfrmMain::trayPlay,
       {HostPath("/m/a.mp3")},
       HostPath("/m/a.mp3"),
       true,
       menu("+ &Shuffle", {"-", "a.mp3", "-", "+ &1. a.mp3"})},
      {&TfrmMain::trayPause,
       {HostPath("/m/a.mp3"), HostPath("/v/c.avi")},
       HostPath("/v/c.avi"),
       false,
       menu("&Shuffle", {"&Full Screen", "-", "c.avi", "-", "&1. a.mp3", "+ &2. c.avi"})},
      {&TfrmMain::trayStop,
       {HostPath("/m/a.mp3"), HostPath("/v/c.avi")},
       HostPath("/m/a.mp3"),
       true,
       menu("+ &Shuffle", {"-", "a.mp3", "-", "+ &1. a.mp3", "&2. c.avi"})},
      {&TfrmMain::trayNext, {}, HostPath("/m/a.mp3"), false, menu("&Shuffle", {"-", "a.mp3"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((Main().*c.icon).Hint);
    SetState(c.songs, c.current);
    Main().ShuffleMode = c.shuffle;
    const int before = backend.popupCount;
    ChooseMenuItem(nullptr, &(Main().*c.icon));
    EXPECT_EQ(backend.popupCount, before + 1);
    ASSERT_EQ(backend.menusShown.size(), std::size_t(backend.popupCount));
    EXPECT_EQ(backend.menusShown.back(), c.shown);
  }
  EXPECT_EQ(backend.activations, 0);  // the right button never runs the restore action
}

}  // namespace
}  // namespace brellow::testing
