// Previous, Next, the song items and the playback watch, on the real main window over the fake
// device and the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/AppFixture.h"

namespace brellow {
namespace {

using plat::TMPModes;

class SelectionTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    EndSplash();
  }
  // The song plays from its start: Play reopened it.
  void ExpectFreshlyPlaying(const std::string& path) {
    EXPECT_EQ(Main().CurrSong, path);
    EXPECT_EQ(Device().path, path);
    EXPECT_EQ(Device().Position(), 0);
    EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  }
};

enum class Step { Prev, Next, SongEnds };

TEST_F(SelectionTest, ThreeSongsWrapBothWays) {
  struct Case {
    int from;
    Step step;
    int to;
  };
  const Case cases[] = {
      {2, Step::Next, 0}, {0, Step::Prev, 2},     {1, Step::Next, 2},
      {1, Step::Prev, 0}, {2, Step::SongEnds, 0}, {0, Step::SongEnds, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << " step " << static_cast<int>(c.step));
    SetPlaylist({Song("a.mp3", 1000), Song("b.mp3", 1000), Song("c.mp3", 1000)});
    PlaySlot(c.from, Watch::Restart);
    const int opens = Device().openCount;

    switch (c.step) {
      case Step::Prev:
        Main().trayPrev.LeftButtonReleased();
        break;
      case Step::Next:
        Main().trayNext.LeftButtonReleased();
        break;
      case Step::SongEnds:
        backend.Advance(1000);  // the watch's first tick finds position == length
        break;
    }

    EXPECT_EQ(Main().SongIndex, c.to);
    EXPECT_EQ(Device().openCount, opens + 1);
    ExpectFreshlyPlaying(Main().Songs[c.to]);
  }
}

TEST_F(SelectionTest, OneSongReplaysFromItsStart) {
  SetPlaylist({Song("only.mp3", 1000)});
  PlaySlot(0, Watch::Restart);
  for (plat::TTrayIcon TfrmMain::*icon : {&TfrmMain::trayNext, &TfrmMain::trayPrev}) {
    backend.Advance(600);
    const int opens = Device().openCount;
    (Main().*icon).LeftButtonReleased();
    EXPECT_EQ(Main().SongIndex, 0);
    EXPECT_EQ(Device().openCount, opens + 1);
    ExpectFreshlyPlaying(Main().Songs[0]);
  }
  // Left alone it repeats without end, once per length.
  PlaySlot(0, Watch::Restart);
  const int opens = Device().openCount;
  backend.Advance(3000);
  EXPECT_EQ(Device().openCount, opens + 3);
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(SelectionTest, ShufflePicksFromTheInjectedRandomAndMayRepeat) {
  SetPlaylist({Song("a.mp3", 1000), Song("b.mp3", 1000), Song("c.mp3", 1000)});
  std::vector<int> asked;
  std::vector<int> picks = {2, 2, 0};
  Main().Random = [&](int n) {
    asked.push_back(n);
    const int pick = picks.front();
    picks.erase(picks.begin());
    return pick;
  };
  Main().ShuffleMode = true;
  PlaySlot(0, Watch::Restart);

  for (int expected : {2, 2, 0}) {
    const int opens = Device().openCount;
    backend.Advance(1000);
    EXPECT_EQ(Main().SongIndex, expected);
    EXPECT_EQ(Device().openCount, opens + 1);
    ExpectFreshlyPlaying(Main().Songs[expected]);
  }
  EXPECT_EQ(asked, (std::vector<int>{3, 3, 3}));

  // Previous and Next step in order whatever the mode, and never draw.
  Main().trayNext.LeftButtonReleased();
  EXPECT_EQ(Main().SongIndex, 1);
  Main().trayPrev.LeftButtonReleased();
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(SelectionTest, ShuffleWithOneSongAlwaysPicksSlotZero) {
  SetPlaylist({Song("only.mp3", 1000)});
  std::vector<int> asked;
  // The highest value the pick may return, so a wrong range shows as a wrong slot.
  Main().Random = [&](int n) {
    asked.push_back(n);
    return n - 1;
  };
  Main().ShuffleMode = true;
  PlaySlot(0, Watch::Restart);
  backend.Advance(3000);
  EXPECT_EQ(asked, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_EQ(Device().openCount, 4);
}

TEST_F(SelectionTest, WatchSkipsMissingFilesOneTickEach) {
  SetPlaylist({Song("a.mp3", 1000), MissingMedia("b.mp3"), MissingMedia("c.mp3"), Song("d.mp3")});
  PlaySlot(0, Watch::Restart);

  backend.Advance(1000);
  EXPECT_EQ(Main().SongIndex, 1);
  EXPECT_EQ(Main().CurrSong, Main().Songs[0]);  // keeps the song that ended
  EXPECT_EQ(Device().openCount, 1);
  backend.Advance(1000);
  EXPECT_EQ(Main().SongIndex, 2);
  EXPECT_EQ(Device().openCount, 1);
  backend.Advance(1000);
  EXPECT_EQ(Main().SongIndex, 3);
  EXPECT_EQ(Device().openCount, 2);
  ExpectFreshlyPlaying(Main().Songs[3]);
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(SelectionTest, PausedSongHoldsTheWatch) {
  SetPlaylist({Song("a.mp3", 2000), Song("b.mp3")});
  PlaySlot(0, Watch::Restart);
  backend.Advance(500);
  Main().trayPause.LeftButtonReleased();

  backend.Advance(10000);
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_EQ(Device().openCount, 1);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPaused);

  Main().trayPause.LeftButtonReleased();
  backend.Advance(1000);
  EXPECT_EQ(Main().SongIndex, 0);  // 1500 of 2000 played
  backend.Advance(1000);
  EXPECT_EQ(Main().SongIndex, 1);
  EXPECT_EQ(Main().CurrSong, Main().Songs[1]);
  EXPECT_EQ(Device().path, Main().Songs[1]);
  EXPECT_EQ(Device().openCount, 2);
}

// Shuffle through its menu item while a song plays: that song goes on untouched, Previous and
// Next still step in order, and only the watch's next advance picks at random.
TEST_F(SelectionTest, ShuffleSwitchedOnWhileASongPlaysLeavesThatSong) {
  SetPlaylist({Song("a.mp3"), Song("b.mp3", 3000), Song("c.mp3"), Song("d.mp3")});
  PlaySlot(1, Watch::Restart);
  backend.Advance(700);
  const int opens = Device().openCount;
  const std::uintptr_t window = Device().window();

  ChooseMenuItem(Main().mnuShuffle);

  EXPECT_TRUE(Main().ShuffleMode);
  EXPECT_EQ(Device().openCount, opens);
  EXPECT_EQ(Device().path, Main().Songs[1]);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(Device().Position(), 700);
  EXPECT_EQ(Device().window(), window);
  EXPECT_EQ(Main().CurrSong, Main().Songs[1]);
  EXPECT_EQ(Main().SongIndex, 1);
  EXPECT_TRUE(Main().tmrPlay.Enabled());
  EXPECT_TRUE(backend.messages.empty());
  backend.Advance(1300);  // the watch ticks on the same song, still short of its end
  EXPECT_EQ(Device().openCount, opens);
  EXPECT_EQ(Device().Position(), 2000);

  Main().trayNext.LeftButtonReleased();
  EXPECT_EQ(Main().SongIndex, 2);
  Main().trayPrev.LeftButtonReleased();
  EXPECT_EQ(Main().SongIndex, 1);
  ExpectFreshlyPlaying(Main().Songs[1]);

  ScriptRandom({3});
  backend.Advance(4000);  // b.mp3 ends: the advance now draws its slot
  EXPECT_EQ(Main().SongIndex, 3);
  EXPECT_EQ(Device().path, Main().Songs[3]);
}

// A message box waits for OK the way a file dialog does: the watch keeps ticking and the icons
// keep answering, whether the box names a missing song or shows an error.
TEST_F(SelectionTest, WatchAndIconsGoOnWhileABoxWaits) {
  enum class Box { MissingSong, Error };
  for (const Box box : {Box::MissingSong, Box::Error}) {
    SCOPED_TRACE(box == Box::MissingSong ? "missing song" : "error");
    backend.messages.clear();
    SetPlaylist({Song("a.mp3", 1000), MissingMedia("gone.mp3"), Song("c.mp3"), Song("d.mp3")});
    PlaySlot(0, Watch::Restart);
    bool waited = false;
    backend.whileMessageOpen = [&] {
      waited = true;
      // a.mp3 ends at the first tick; the advance passes over the missing slot to c.mp3.
      backend.Advance(2000);
      EXPECT_EQ(Main().SongIndex, 2);
      EXPECT_EQ(Main().CurrSong, Main().Songs[2]);
      EXPECT_EQ(Device().path, Main().Songs[2]);
      EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
      Main().trayNext.LeftButtonReleased();
      ExpectFreshlyPlaying(Main().Songs[3]);
      Main().trayPause.LeftButtonReleased();
      EXPECT_EQ(Device().Mode(), TMPModes::mpPaused);
    };

    if (box == Box::MissingSong) {
      Main().trayNext.LeftButtonReleased();  // onto gone.mp3: its path is shown
    } else {
      backend.dialogAnswers.push_back({{}, true, Dir() + "no-such-folder/list.m3u"});
      ChooseMenuItem(Main().mnuSave);  // the file cannot be made: the error box
    }

    EXPECT_TRUE(waited);
    ASSERT_EQ(backend.messages.size(), 1u);  // the box itself, nothing from what ran under it
    EXPECT_EQ(backend.messages[0].icon,
              box == Box::MissingSong ? plat::TMsgIcon::None : plat::TMsgIcon::Stop);
    EXPECT_EQ(Main().SongIndex, 3);
    EXPECT_EQ(Device().path, Main().Songs[3]);
    EXPECT_EQ(Device().Mode(), TMPModes::mpPaused);
  }
}

TEST_F(SelectionTest, SongItemPlaysItsSlot) {
  SetPlaylist({Song("s0.mp3"), Song("s1.mp3"), Song("s2.mp3"), Song("s3.mp3"), Song("s4.wav")});
  PlaySlot(1, Watch::Restart);

  ChooseMenuItem(*Main().SongItem(4));

  EXPECT_EQ(Main().SongIndex, 4);
  EXPECT_EQ(Device().openCount, 2);
  ExpectFreshlyPlaying(Main().Songs[4]);
}

// A song item whose file is gone: no message, the device is left alone, and the watch moves on
// from that slot to the next existing song at its next tick.
TEST_F(SelectionTest, MissingSongItemIsPassedOverSilently) {
  SetPlaylist({Song("a.mp3", 10000), Song("b.mp3"), MissingMedia("c.mp3"), Song("d.mp3")});
  PlaySlot(0, Watch::Restart);
  backend.Advance(400);

  ChooseMenuItem(*Main().SongItem(2));

  EXPECT_TRUE(backend.messages.empty());
  EXPECT_EQ(Main().CurrSong, Main().Songs[2]);
  EXPECT_EQ(Main().SongIndex, 2);
  EXPECT_EQ(Device().path, Main().Songs[0]);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(Device().openCount, 1);

  backend.Advance(600);  // the tick: the current song's file is missing, so it counts as ended
  EXPECT_EQ(Main().SongIndex, 3);
  ExpectFreshlyPlaying(Main().Songs[3]);
}

TEST_F(SelectionTest, SongItemOfAnUnusedSlotDoesNothing) {
  SetPlaylist({Song("a.mp3"), Song("b.mp3")});
  Main().Songs[5] = Song("stale.mp3");  // old text beyond the playlist
  PlaySlot(1, Watch::Restart);

  Main().SongItem(5)->Click();

  EXPECT_EQ(Main().CurrSong, Main().Songs[1]);
  EXPECT_EQ(Main().SongIndex, 1);
  EXPECT_EQ(Device().openCount, 1);
  EXPECT_TRUE(backend.messages.empty());
}

// SongIndex moves only once Play has succeeded; CurrSong has moved already.
TEST_F(SelectionTest, SongItemWhosePlayFailsKeepsTheOldIndex) {
  SetPlaylist({Song("a.mp3"), Song("broken.mp3")});
  backend.media.failures[Main().Songs[1]] = "Unsupported format";
  PlaySlot(0, Watch::Restart);

  ChooseMenuItem(*Main().SongItem(1));

  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].text, "Unsupported format.");
  EXPECT_EQ(Main().CurrSong, Main().Songs[1]);
  EXPECT_EQ(Main().SongIndex, 0);
}

TEST_F(SelectionTest, PrevAndNextDoNothingWithAnEmptyPlaylist) {
  for (plat::TTrayIcon TfrmMain::*icon : {&TfrmMain::trayPrev, &TfrmMain::trayNext}) {
    SetPlaylist({Song("stale.mp3")});
    Main().mnuNew.Click();  // slot 0 keeps its text, which is no longer a song
    Main().CurrSong = "";
    Main().SongIndex = 0;

    (Main().*icon).LeftButtonReleased();

    EXPECT_EQ(Main().CurrSong, "");
    EXPECT_EQ(Main().SongIndex, 0);
    EXPECT_EQ(Device().openCount, 0);
    EXPECT_TRUE(backend.messages.empty());
  }
}

TEST_F(SelectionTest, DeletedCurrentSongCountsAsEndedAtTheNextTick) {
  SetPlaylist({Song("a.mp3", 10000), Song("b.mp3")});
  PlaySlot(0, Watch::Restart);
  std::filesystem::remove(Main().Songs[0]);

  backend.Advance(1000);

  EXPECT_EQ(Main().SongIndex, 1);
  ExpectFreshlyPlaying(Main().Songs[1]);
}

}  // namespace
}  // namespace brellow
