// Play, Pause, Stop, the routing of the picture, and the ways into and out of full-screen mode,
// on the real main and video windows over the fake device.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/app/AppFixture.h"

namespace brellow {
namespace {

using plat::TMouseButton;
using plat::TMPModes;
using plat::TMsgIcon;

class PlaybackTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    EndSplash();  // no state file: nothing plays, the tray icons are up
  }
  void PressPanel(TMouseButton button, plat::TShiftState shift, int x, int y) {
    Dispatch([&] { Video()->Panel.OnMouseDown(&Video()->Panel, button, shift, x, y); });
  }
};

TEST_F(PlaybackTest, PlayWithNoSongAndEmptyPlaylistShowsAnEmptyBoxOnly) {
  Main().SongIndex = 3;  // meaningless while the playlist is empty; must stay as it is
  Main().trayPlay.LeftButtonReleased();

  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].caption, "Quenloft");
  EXPECT_EQ(backend.messages[0].text, "");
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::None);
  EXPECT_EQ(Main().CurrSong, "");
  EXPECT_EQ(Main().SongIndex, 3);
  EXPECT_EQ(Device().openCount, 0);
  EXPECT_FALSE(Main().tmrPlay.Enabled());
}

TEST_F(PlaybackTest, PlayWithNoSongTakesTheFirstSlot) {
  struct Case {
    const char* name;
    bool firstExists;
  };
  for (const Case& c : {Case{"first exists", true}, Case{"first missing", false}}) {
    SCOPED_TRACE(c.name);
    backend.messages.clear();
    const std::string first = c.firstExists ? Song("first.mp3") : MissingMedia("first.mp3");
    SetPlaylist({first, Song("second.mp3")});
    Main().CurrSong = "";
    Main().SongIndex = 1;
    const int opensBefore = Device().openCount;

    Main().trayPlay.LeftButtonReleased();

    EXPECT_EQ(Main().CurrSong, first);
    EXPECT_EQ(Main().SongIndex, 0);
    if (c.firstExists) {
      EXPECT_TRUE(backend.messages.empty());
      EXPECT_EQ(Device().path, first);
      EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
      EXPECT_TRUE(Main().tmrPlay.Enabled());
    } else {
      ASSERT_EQ(backend.messages.size(), 1u);
      EXPECT_EQ(backend.messages[0].text, first);
      EXPECT_EQ(Device().openCount, opensBefore);
    }
  }
}

TEST_F(PlaybackTest, MissingFileLeavesTheSongThatPlaysAlone) {
  SetPlaylist({Song("playing.mp3", 10000), MissingMedia("gone.mp3")});
  PlaySlot(0);
  backend.Advance(1500);

  Main().trayNext.LeftButtonReleased();

  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].text, MissingMedia("gone.mp3"));
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::None);
  EXPECT_EQ(Device().openCount, 1);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(Device().Position(), 1500);
  EXPECT_TRUE(Main().tmrPlay.Enabled());
}

// Play asks the file system the main window was given: a song that is on the disk but that this
// file system cannot see is missing, and nothing opens.
TEST_F(PlaybackTest, PlayAsksTheWindowsOwnFileSystem) {
  SetPlaylist({Song("there.mp3")});
  files.FailAlways(testing::FsCall::PathInfo, ENOENT);
  PlaySlot(0);
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].text, Main().Songs[0]);
  EXPECT_EQ(backend.lastEngine->openCount, 0);
  EXPECT_FALSE(Main().tmrPlay.Enabled());
}

// A failed open is shown once, closes the watch as well as the device, and leaves the video
// window as it was; whether Play came from the tray or from the watch's advance.
TEST_F(PlaybackTest, FailedOpenIsShownOnceAndSwitchesTheWatchOff) {
  struct Case {
    const char* name;
    bool viaWatch;
  };
  for (const Case& c : {Case{"tray Play", false}, Case{"watch advance", true}}) {
    SCOPED_TRACE(c.name);
    backend.messages.clear();
    Main().FullScreenMode = true;
    const std::string bad = Song(std::string("bad-") + (c.viaWatch ? "w" : "t") + ".avi");
    backend.media.failures[bad] = "No decoder can play this file";
    SetPlaylist({Song("clip.avi", 1000), bad});
    PlaySlot(0);
    ASSERT_TRUE(Video()->Visible());

    if (c.viaWatch) {
      backend.Advance(1000);  // clip.avi ends at the tick: the watch moves on to the bad file
    } else {
      Main().CurrSong = bad;
      Main().trayPlay.LeftButtonReleased();
    }

    ASSERT_EQ(backend.messages.size(), 1u);
    EXPECT_EQ(backend.messages[0].text, "No decoder can play this file.");
    EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
    EXPECT_FALSE(Device().IsOpen());
    EXPECT_FALSE(Main().tmrPlay.Enabled());
    EXPECT_TRUE(Video()->Visible());

    backend.Advance(5000);  // no watch: no "No MCI device open" every second
    EXPECT_EQ(backend.messages.size(), 1u);
    Main().FullScreenMode = false;
    Video()->Hide();
  }
}

// With nothing open the player refuses; the box is the top-level one, and Stop and the
// full-screen switch leave the watch as they found it.
TEST_F(PlaybackTest, TransportBeforeAnyOpenReportsNoDevice) {
  struct Case {
    const char* name;
    plat::TTrayIcon TfrmMain::*icon;  // nullptr: leave full-screen mode through the menu
  };
  for (const Case& c : {Case{"Pause", &TfrmMain::trayPause}, Case{"Stop", &TfrmMain::trayStop},
                        Case{"Full Screen off", nullptr}}) {
    SCOPED_TRACE(c.name);
    backend.messages.clear();
    Main().FullScreenMode = true;
    Main().tmrPlay.SetEnabled(true);

    if (c.icon) {
      (Main().*c.icon).LeftButtonReleased();
    } else {
      ChooseMenuItem(Main().mnuFullScreen);
      EXPECT_FALSE(Main().FullScreenMode);  // the mode changes before the player refuses
    }

    ASSERT_EQ(backend.messages.size(), 1u);
    EXPECT_EQ(backend.messages[0].text, "No MCI device open.");
    EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
    EXPECT_TRUE(Main().tmrPlay.Enabled());
    Main().tmrPlay.SetEnabled(false);  // nothing is open: keep the watch from ticking
  }
}

TEST_F(PlaybackTest, PauseTwiceResumesFromTheSamePlace) {
  SetPlaylist({Song("song.mp3", 10000)});
  PlaySlot(0);
  backend.Advance(1200);

  Main().trayPause.LeftButtonReleased();
  EXPECT_EQ(Device().Mode(), TMPModes::mpPaused);
  backend.Advance(3000);  // the watch ticks meanwhile and finds the song still running
  EXPECT_EQ(Device().Position(), 1200);
  EXPECT_EQ(Device().openCount, 1);

  Main().trayPause.LeftButtonReleased();
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  backend.Advance(500);
  EXPECT_EQ(Device().Position(), 1700);
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(PlaybackTest, StopHaltsTheWatchAndPlayStartsAgainFromTheBeginning) {
  SetPlaylist({Song("a.mp3", 3000), Song("b.mp3")});
  PlaySlot(0);
  backend.Advance(2500);

  Main().trayStop.LeftButtonReleased();
  EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);
  EXPECT_EQ(Device().Position(), 2500);
  EXPECT_FALSE(Main().tmrPlay.Enabled());

  Main().trayPause.LeftButtonReleased();  // on a stopped song: nothing
  EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);
  backend.Advance(10000);  // no watch, so nothing follows
  EXPECT_EQ(Device().openCount, 1);
  EXPECT_EQ(Main().CurrSong, Main().Songs[0]);

  Main().trayPlay.LeftButtonReleased();
  EXPECT_EQ(Device().openCount, 2);
  EXPECT_EQ(Device().Position(), 0);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_TRUE(Main().tmrPlay.Enabled());
  EXPECT_TRUE(backend.messages.empty());
}

// Play never resumes: a paused or playing song is reopened and starts from its beginning.
TEST_F(PlaybackTest, PlayRestartsAPausedOrPlayingSong) {
  for (bool pausedFirst : {false, true}) {
    SCOPED_TRACE(pausedFirst ? "paused" : "playing");
    SetPlaylist({Song("song.mp3", 10000)});
    PlaySlot(0);
    const int opens = Device().openCount;
    backend.Advance(2500);
    if (pausedFirst) Main().trayPause.LeftButtonReleased();

    Main().trayPlay.LeftButtonReleased();

    EXPECT_EQ(Device().openCount, opens + 1);
    EXPECT_EQ(Device().Position(), 0);
    EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  }
}

TEST_F(PlaybackTest, PictureGoesFullScreenOnlyForVideoInFullScreenMode) {
  struct Case {
    const char* file;
    bool fullScreen;
    bool inPanel;
  };
  const Case cases[] = {
      {"clip.avi", true, true},   {"CLIP.MPG", true, true},  {"movie.mpeg", true, true},
      {"clip.avi", false, false}, {"song.mp3", true, false}, {"sound.wav", false, false},
  };
  backend.screenWidth = 1920;
  backend.screenHeight = 1080;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.fullScreen ? " full screen" : " windowed"));
    // Each case from the start-up state: no display remembered, the window hidden.
    Main().Music.SetDisplay(nullptr);
    Video()->Hide();
    Main().FullScreenMode = c.fullScreen;
    SetPlaylist({Song(c.file)});
    PlaySlot(0);

    EXPECT_EQ(Video()->Visible(), c.inPanel);
    EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
    EXPECT_TRUE(Main().tmrPlay.Enabled());
    if (c.inPanel) {
      EXPECT_EQ(Main().Music.Display(), &Video()->Panel);
      EXPECT_EQ(Device().window(), Video()->Panel.Handle());
      EXPECT_EQ(Device().renderRect.Left, 0);
      EXPECT_EQ(Device().renderRect.Top, 0);
      EXPECT_EQ(Device().renderRect.Width, 1920);
      EXPECT_EQ(Device().renderRect.Height, 1080);
    } else {
      EXPECT_EQ(Main().Music.Display(), nullptr);
      EXPECT_EQ(Device().window(), 0u);  // the device's own window
    }
  }
}

TEST_F(PlaybackTest, MusicAfterAFullScreenVideoHidesTheWindow) {
  Main().FullScreenMode = true;
  SetPlaylist({Song("clip.avi"), Song("song.mp3")});
  PlaySlot(0);
  ASSERT_TRUE(Video()->Visible());

  Main().trayNext.LeftButtonReleased();

  EXPECT_EQ(Device().path, Main().Songs[1]);
  EXPECT_FALSE(Video()->Visible());
  EXPECT_EQ(Main().Music.Display(), nullptr);
  EXPECT_TRUE(Main().FullScreenMode);
}

TEST_F(PlaybackTest, AnyPressOnThePanelLeavesFullScreenAndStops) {
  struct Case {
    TMouseButton button;
    plat::TShiftState shift;
    int x, y;
  };
  const Case cases[] = {
      {TMouseButton::mbLeft, 0, 10, 10},
      {TMouseButton::mbRight, plat::ssShift, 900, 700},
      {TMouseButton::mbMiddle, plat::ssCtrl | plat::ssAlt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.button));
    Main().FullScreenMode = true;
    SetPlaylist({Song("clip.avi", 10000), Song("next.mp3")});
    PlaySlot(0);
    const int opens = Device().openCount;
    backend.Advance(1500);

    PressPanel(c.button, c.shift, c.x, c.y);

    EXPECT_FALSE(Main().FullScreenMode);
    EXPECT_FALSE(Video()->Visible());
    EXPECT_EQ(Main().Music.Display(), nullptr);
    EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);
    EXPECT_EQ(Device().Position(), 1500);
    EXPECT_TRUE(Main().tmrPlay.Enabled());

    backend.Advance(5000);  // the watch sees the stopped song below its length and waits
    EXPECT_EQ(Device().openCount, opens);
    EXPECT_EQ(Main().SongIndex, 0);
    EXPECT_TRUE(backend.messages.empty());

    // The next Play starts it again, now in the device's own window.
    Main().trayPlay.LeftButtonReleased();
    EXPECT_EQ(Device().Position(), 0);
    EXPECT_EQ(Device().window(), 0u);
    EXPECT_FALSE(Video()->Visible());
  }
}

// Stop from the tray during a full-screen video stops it where it is and keeps the window up; a
// press on the window then leaves the mode, and the player's Stop on the stopped device changes
// nothing.
TEST_F(PlaybackTest, TrayStopDuringAFullScreenVideoKeepsTheWindowUntilAPress) {
  Main().FullScreenMode = true;
  SetPlaylist({Song("clip.avi", 10000)});
  PlaySlot(0);
  backend.Advance(1200);

  Main().trayStop.LeftButtonReleased();

  EXPECT_TRUE(Video()->Visible());
  EXPECT_TRUE(Main().FullScreenMode);
  EXPECT_EQ(Main().Music.Display(), &Video()->Panel);
  EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);
  EXPECT_EQ(Device().Position(), 1200);
  EXPECT_FALSE(Main().tmrPlay.Enabled());
  backend.Advance(3000);
  EXPECT_TRUE(Video()->Visible());

  PressPanel(TMouseButton::mbLeft, 0, 300, 200);

  EXPECT_FALSE(Video()->Visible());
  EXPECT_FALSE(Main().FullScreenMode);
  EXPECT_EQ(Main().Music.Display(), nullptr);
  EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);
  EXPECT_EQ(Device().Position(), 1200);
  EXPECT_FALSE(Main().tmrPlay.Enabled());
}

// The video window only reports the press; the main window leaves the mode. Without an owner
// listening, the press hides the window and changes nothing of the player.
TEST_F(PlaybackTest, PressOnAVideoWindowWithoutOwnerOnlyHidesIt) {
  Main().FullScreenMode = true;
  SetPlaylist({Song("clip.avi", 10000)});
  PlaySlot(0);
  ASSERT_TRUE(Video()->Visible());
  Video()->OnLeaveFullScreen = nullptr;

  PressPanel(TMouseButton::mbLeft, 0, 5, 5);

  EXPECT_FALSE(Video()->Visible());
  EXPECT_TRUE(Main().FullScreenMode);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(PlaybackTest, FullScreenOnMovesAPlayingOrPausedVideoWithoutReopening) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    ASSERT_FALSE(Main().FullScreenMode);
    SetPlaylist({Song("clip.avi", 10000)});
    PlaySlot(0);
    backend.Advance(1500);
    if (paused) Main().trayPause.LeftButtonReleased();
    const int opens = Device().openCount;
    ASSERT_EQ(Device().window(), 0u);

    ChooseMenuItem(Main().mnuFullScreen);

    EXPECT_TRUE(Main().FullScreenMode);
    EXPECT_TRUE(Video()->Visible());
    EXPECT_EQ(Main().Music.Display(), &Video()->Panel);
    EXPECT_EQ(Device().window(), Video()->Panel.Handle());
    EXPECT_EQ(Device().renderRect.Width, backend.screenWidth);
    EXPECT_EQ(Device().renderRect.Height, backend.screenHeight);
    EXPECT_EQ(Device().openCount, opens);
    EXPECT_EQ(Device().Position(), 1500);
    EXPECT_EQ(Device().Mode(), paused ? TMPModes::mpPaused : TMPModes::mpPlaying);
    ChooseMenuItem(Main().mnuFullScreen);  // back out of the mode for the next case
  }
}

TEST_F(PlaybackTest, FullScreenOnWithMusicOnlySetsTheMode) {
  SetPlaylist({Song("song.mp3", 10000)});
  PlaySlot(0);

  ChooseMenuItem(Main().mnuFullScreen);

  EXPECT_TRUE(Main().FullScreenMode);
  EXPECT_FALSE(Video()->Visible());
  EXPECT_EQ(Main().Music.Display(), nullptr);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
}

TEST_F(PlaybackTest, FullScreenOffStopsWhateverPlays) {
  for (const char* file : {"clip.avi", "song.mp3"}) {
    SCOPED_TRACE(file);
    Main().FullScreenMode = true;
    SetPlaylist({Song(file, 10000), Song("other.mp3")});
    PlaySlot(0);
    backend.Advance(1200);
    const int opens = Device().openCount;

    ChooseMenuItem(Main().mnuFullScreen);

    EXPECT_FALSE(Main().FullScreenMode);
    EXPECT_FALSE(Video()->Visible());
    EXPECT_EQ(Main().Music.Display(), nullptr);
    EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);
    EXPECT_TRUE(Main().tmrPlay.Enabled());
    backend.Advance(5000);
    EXPECT_EQ(Device().openCount, opens);
    EXPECT_TRUE(backend.messages.empty());
  }
}

// Exit destroys the video window; events that still arrive must neither touch it nor leave the
// player drawing into it.
TEST_F(PlaybackTest, AfterExitDestroyedTheVideoWindowPlaybackGoesOnWithoutIt) {
  Main().FullScreenMode = true;
  SetPlaylist({Song("clip.avi", 10000)});
  PlaySlot(0);
  ASSERT_EQ(Device().window(), Video()->Panel.Handle());

  ChooseMenuItem(Main().mnuExit);
  ASSERT_EQ(Video(), nullptr);
  EXPECT_EQ(Main().Music.Display(), nullptr);
  EXPECT_EQ(Device().window(), 0u);  // handed back to the device's own window

  Main().trayPlay.LeftButtonReleased();
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(Main().Music.Display(), nullptr);
  ChooseMenuItem(Main().mnuFullScreen);  // off: stops
  ChooseMenuItem(Main().mnuFullScreen);  // on with a video current: no window to show
  EXPECT_TRUE(Main().FullScreenMode);
  EXPECT_EQ(Main().Music.Display(), nullptr);
  EXPECT_TRUE(backend.messages.empty());
}

}  // namespace
}  // namespace brellow
