// The desktop's remote control on the real main window over the fake backend: the media
// player's queries it reads, what each remote command runs in each state of the player, the
// shuffle switch, and when changes are announced (after every event, and by the watch at the
// end of a song).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/app/AppFixture.h"

namespace brellow {
namespace {

using plat::TMPModes;
using plat::TPlaybackStatus;
using plat::TRemoteCommand;

// ----- the media player's queries ----------------------------------------------------------------
class MediaPlayerQueriesTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    EndSplash();
  }
};

TEST_F(MediaPlayerQueriesTest, ModeAndOpenFileFollowTheDevice) {
  const std::string a = Song("a.mp3", 3000);
  const std::string broken = Song("broken.mp3");
  backend.media.failures[broken] = "cannot play";
  plat::TMediaPlayer& music = Main().Music;

  EXPECT_EQ(music.Mode(), TMPModes::mpNotReady);
  EXPECT_EQ(music.OpenFileName(), "");

  // No playlist: the watch switches itself off, and nothing follows the song's end.
  Main().CurrSong = a;
  Main().trayPlay.LeftButtonReleased();
  EXPECT_EQ(music.Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(music.OpenFileName(), a);

  Main().trayPause.LeftButtonReleased();
  EXPECT_EQ(music.Mode(), TMPModes::mpPaused);
  Main().trayPause.LeftButtonReleased();
  EXPECT_EQ(music.Mode(), TMPModes::mpPlaying);
  Main().trayStop.LeftButtonReleased();
  EXPECT_EQ(music.Mode(), TMPModes::mpStopped);
  EXPECT_EQ(music.OpenFileName(), a);

  // Played to its end: stopped, and still the medium that is open.
  Main().trayPlay.LeftButtonReleased();
  backend.Advance(3000);
  EXPECT_EQ(music.Mode(), TMPModes::mpStopped);
  EXPECT_EQ(music.OpenFileName(), a);

  // The next file name alone changes nothing; a failed open leaves nothing open.
  music.FileName = broken;
  EXPECT_EQ(music.OpenFileName(), a);
  EXPECT_THROW(music.Open(), plat::EMCIDeviceError);
  EXPECT_EQ(music.Mode(), TMPModes::mpNotReady);
  EXPECT_EQ(music.OpenFileName(), "");
}

// ----- which handler a command runs --------------------------------------------------------------
TEST(RemoteCommandHandler, MapsEachCommandByTheState) {
  struct Case {
    TRemoteCommand command;
    TMPModes mode;
    bool open;
    int songs;
    THandler expected;
  };
  const THandler none = nullptr;
  const Case cases[] = {
      {TRemoteCommand::Play, TMPModes::mpPlaying, true, 2, none},
      {TRemoteCommand::Play, TMPModes::mpPaused, true, 2, &TfrmMain::Pause},
      {TRemoteCommand::Play, TMPModes::mpStopped, true, 2, &TfrmMain::Play},
      {TRemoteCommand::Play, TMPModes::mpNotReady, false, 0, &TfrmMain::Play},
      {TRemoteCommand::Pause, TMPModes::mpPlaying, true, 2, &TfrmMain::Pause},
      {TRemoteCommand::Pause, TMPModes::mpPaused, true, 2, none},
      {TRemoteCommand::Pause, TMPModes::mpStopped, true, 2, none},
      {TRemoteCommand::Pause, TMPModes::mpNotReady, false, 2, none},
      {TRemoteCommand::PlayPause, TMPModes::mpPlaying, true, 2, &TfrmMain::Pause},
      {TRemoteCommand::PlayPause, TMPModes::mpPaused, true, 2, &TfrmMain::Pause},
      {TRemoteCommand::PlayPause, TMPModes::mpStopped, true, 2, &TfrmMain::Play},
      {TRemoteCommand::PlayPause, TMPModes::mpNotReady, false, 2, &TfrmMain::Play},
      {TRemoteCommand::Stop, TMPModes::mpPlaying, true, 2, &TfrmMain::Stop},
      {TRemoteCommand::Stop, TMPModes::mpStopped, true, 2, &TfrmMain::Stop},
      {TRemoteCommand::Stop, TMPModes::mpNotReady, false, 2, none},
      {TRemoteCommand::Next, TMPModes::mpPlaying, true, 1, &TfrmMain::Next},
      {TRemoteCommand::Next, TMPModes::mpStopped, true, 0, none},
      {TRemoteCommand::Previous, TMPModes::mpNotReady, false, 3, &TfrmMain::Prev},
      {TRemoteCommand::Previous, TMPModes::mpPlaying, true, 0, none},
      {TRemoteCommand::Quit, TMPModes::mpPlaying, true, 0, &TfrmMain::mnuExitClick},
      {TRemoteCommand::Quit, TMPModes::mpNotReady, false, 0, &TfrmMain::mnuExitClick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "command " << static_cast<int>(c.command) << " mode "
                                      << static_cast<int>(c.mode) << " songs " << c.songs);
    EXPECT_EQ(RemoteCommandHandler(c.command, c.mode, c.open, c.songs), c.expected);
  }
}

// ----- commands and announcements on the running program -----------------------------------------
class RemoteTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    remote_.emplace(*app);
    WireRemoteControl(Main(), *remote_);
    EndSplash();
    a_ = Song("a.mp3", 4000);
    b_ = Song("b.wav", 6000);
    c_ = Song("c.mid", 8000);
    SetPlaylist({a_, b_, c_});
  }
  void TearDown() override { remote_.reset(); }

  void Send(TRemoteCommand command) {
    ASSERT_NE(backend.remote, nullptr);
    backend.remote->Command(command);
  }
  // Plays slot `slot` as the Play icon does.
  void PlaySlot(int slot) {
    Main().SongIndex = slot;
    Main().CurrSong = Main().Songs[slot];
    Main().trayPlay.LeftButtonReleased();
  }
  const plat::TRemoteState& Announced() {
    EXPECT_FALSE(backend.remoteChanges.empty());
    return backend.remoteChanges.back().now;
  }

  std::optional<plat::TRemoteControl> remote_;
  std::string a_, b_, c_;
};

TEST_F(RemoteTest, TransportCommandsActLikeTheIconsWhereTheyShould) {
  PlaySlot(0);
  backend.Advance(1500);
  const int opens = Device().openCount;

  Send(TRemoteCommand::Play);  // already playing: nothing, not even a restart
  EXPECT_EQ(Device().openCount, opens);
  EXPECT_EQ(Device().Position(), 1500);

  Send(TRemoteCommand::Pause);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPaused);
  Send(TRemoteCommand::Pause);  // a second pause does not resume
  EXPECT_EQ(Device().Mode(), TMPModes::mpPaused);
  Send(TRemoteCommand::Play);  // resumes where it was, no reopening
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(Device().openCount, opens);
  EXPECT_EQ(Device().Position(), 1500);

  Send(TRemoteCommand::PlayPause);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPaused);
  Send(TRemoteCommand::PlayPause);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(Device().Position(), 1500);

  Send(TRemoteCommand::Stop);
  EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);
  EXPECT_FALSE(Main().tmrPlay.Enabled());
  Send(TRemoteCommand::Pause);  // stopped: nothing
  EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);

  // A stopped song starts again from its beginning, as the Play icon starts it.
  Send(TRemoteCommand::PlayPause);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(Device().openCount, opens + 1);
  EXPECT_EQ(Device().Position(), 0);
  EXPECT_TRUE(Main().tmrPlay.Enabled());
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(RemoteTest, NextAndPreviousStepThroughThePlaylistWithWrapAround) {
  PlaySlot(0);
  Send(TRemoteCommand::Next);
  EXPECT_EQ(Main().SongIndex, 1);
  EXPECT_EQ(Device().path, b_);
  Send(TRemoteCommand::Previous);
  Send(TRemoteCommand::Previous);
  EXPECT_EQ(Main().SongIndex, 2);
  EXPECT_EQ(Main().CurrSong, c_);
  EXPECT_EQ(Device().path, c_);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(RemoteTest, CommandsThatMeanNothingShowNothing) {
  // Nothing open and an empty playlist: the icons would report "No MCI device open" or an empty
  // path; a media key has nothing to act on and stays silent.
  Main().SongCount = 0;
  for (TRemoteCommand command : {TRemoteCommand::Stop, TRemoteCommand::Pause, TRemoteCommand::Next,
                                 TRemoteCommand::Previous}) {
    Send(command);
  }
  EXPECT_TRUE(backend.messages.empty());
  EXPECT_EQ(Device().openCount, 0);
  EXPECT_EQ(Main().SongIndex, 0);
}

TEST_F(RemoteTest, PlayOfAMissingSongReportsItAsTheIconDoes) {
  Main().CurrSong = MissingMedia("gone.mp3");
  Send(TRemoteCommand::Play);
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].text, MissingMedia("gone.mp3"));
  EXPECT_EQ(Device().openCount, 0);
}

TEST_F(RemoteTest, ShuffleNamesTheModeAndTheMenuItemTogglesIt) {
  backend.remote->SetShuffle(true);
  EXPECT_TRUE(Main().ShuffleMode);
  backend.remote->SetShuffle(true);  // already on: stays on
  EXPECT_TRUE(Main().ShuffleMode);
  EXPECT_TRUE(Announced().Shuffle);
  OpenMenu();
  EXPECT_TRUE(Main().mnuShuffle.Checked);

  ChooseMenuItem(Main().mnuShuffle);
  EXPECT_FALSE(Main().ShuffleMode);
  EXPECT_FALSE(Announced().Shuffle);
  EXPECT_FALSE(backend.remote->State().Shuffle);
  backend.remote->SetShuffle(false);
  EXPECT_FALSE(Main().ShuffleMode);
}

TEST_F(RemoteTest, QuitRunsExitWithItsStateFile) {
  Main().ShuffleMode = true;
  PlaySlot(1);
  Send(TRemoteCommand::Quit);
  EXPECT_TRUE(backend.quitRequested);
  EXPECT_EQ(Video(), nullptr);
  EXPECT_EQ(testing::ReadBytes(StatePath()),
            "Shuffle Mode\r\n" + b_ + "\r\n" + a_ + "\r\n" + b_ + "\r\n" + c_ + "\r\n");
}

TEST_F(RemoteTest, QuitThatCannotWriteTheStateFileShowsTheErrorAndTheRunGoesOn) {
  std::filesystem::create_directory(StatePath());  // a folder where the file should be
  Send(TRemoteCommand::Quit);
  EXPECT_FALSE(backend.quitRequested);
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].text, "File access denied.");
  EXPECT_NE(Video(), nullptr);
}

TEST_F(RemoteTest, StateReadsTheCurrentSongItsSlotAndTheLengthOfTheOpenSong) {
  plat::TRemoteState state = backend.remote->State();
  EXPECT_EQ(state.Song, "");
  EXPECT_EQ(state.Slot, -1);
  EXPECT_TRUE(state.HasSongs);
  EXPECT_EQ(backend.remote->Length(), -1);

  PlaySlot(1);
  backend.Advance(700);
  state = backend.remote->State();
  EXPECT_EQ(state.Status, TPlaybackStatus::Playing);
  EXPECT_EQ(state.Song, b_);
  EXPECT_EQ(state.Slot, 1);
  EXPECT_EQ(backend.remote->Length(), 6000);
  EXPECT_EQ(backend.remote->Position(), 700);

  // The slot is the last one that holds the song, as the menu checks it.
  SetPlaylist({b_, a_, b_});
  EXPECT_EQ(backend.remote->State().Slot, 2);
  // A current song that no slot holds, and whose medium is not the open one.
  SetPlaylist({a_});
  Main().CurrSong = c_;
  state = backend.remote->State();
  EXPECT_EQ(state.Slot, -1);
  EXPECT_EQ(backend.remote->Length(), -1);
  Main().SongCount = 0;
  EXPECT_FALSE(backend.remote->State().HasSongs);
}

TEST_F(RemoteTest, EveryEventAnnouncesWhatItChanged) {
  struct Step {
    const char* name;
    std::function<void()> act;
    TPlaybackStatus status;
    int slot;
  };
  const std::vector<Step> steps = {
      {"Play icon", [&] { PlaySlot(0); }, TPlaybackStatus::Playing, 0},
      {"Next icon", [&] { Main().trayNext.LeftButtonReleased(); }, TPlaybackStatus::Playing, 1},
      {"Pause icon", [&] { Main().trayPause.LeftButtonReleased(); }, TPlaybackStatus::Paused, 1},
      {"remote play", [&] { Send(TRemoteCommand::Play); }, TPlaybackStatus::Playing, 1},
      {"song item", [&] { ChooseMenuItem(Main().mnuSong3); }, TPlaybackStatus::Playing, 2},
      {"Stop icon", [&] { Main().trayStop.LeftButtonReleased(); }, TPlaybackStatus::Stopped, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t before = backend.remoteChanges.size();
    step.act();
    ASSERT_EQ(backend.remoteChanges.size(), before + 1);
    EXPECT_EQ(Announced().Status, step.status);
    EXPECT_EQ(Announced().Slot, step.slot);
    EXPECT_EQ(Announced().Song, Main().Songs[step.slot]);
  }
  // An event that changes nothing the remote sees announces nothing.
  const std::size_t before = backend.remoteChanges.size();
  OpenMenu();
  EXPECT_EQ(backend.remoteChanges.size(), before);
}

TEST_F(RemoteTest, TheEndOfASongAndTheAutoAdvanceAreAnnouncedPromptly) {
  PlaySlot(0);  // a: 4000 ms, starting at t0
  const std::int64_t t0 = backend.Now();
  backend.remoteChanges.clear();
  // The watch ticks at t0+1000, ...; the song ends at t0+4000 and the watch advances at the
  // tick of t0+4000 itself or the next one.
  backend.Advance(4000 + 1000 + 100);
  ASSERT_FALSE(backend.remoteChanges.empty());
  const auto& last = backend.remoteChanges.back();
  EXPECT_EQ(last.now.Status, TPlaybackStatus::Playing);
  EXPECT_EQ(last.now.Slot, 1);
  EXPECT_EQ(last.now.Song, b_);
  // Each change was announced within the watch's interval of when it happened: the advance in
  // the tick that made it, the end of the song (if seen apart from the advance) by the watch.
  for (const auto& change : backend.remoteChanges) {
    if (change.now.Status == TPlaybackStatus::Stopped)
      EXPECT_LE(change.at - (t0 + 4000), plat::TRemoteControl::WatchIntervalMs);
    else
      EXPECT_EQ((change.at - t0) % 1000, 0) << "announced outside a tick of the watch";
  }
}

TEST_F(RemoteTest, ASongThatEndsWithNothingToFollowIsAnnouncedStopped) {
  PlaySlot(0);
  Dispatch([&] { Main().mnuNewClick(&Main().mnuNew); });  // the song plays on to its end
  backend.remoteChanges.clear();
  const std::int64_t end = backend.Now() + 4000;
  backend.Advance(4000 + 3000);
  ASSERT_EQ(backend.remoteChanges.size(), 1u);
  EXPECT_EQ(backend.remoteChanges[0].now.Status, TPlaybackStatus::Stopped);
  EXPECT_LE(backend.remoteChanges[0].at - end, plat::TRemoteControl::WatchIntervalMs);
  EXPECT_FALSE(backend.remoteChanges[0].now.HasSongs);
}

TEST_F(RemoteTest, TheWatchRunsOnlyWhileASongPlays) {
  auto watchArmed = [&] {
    // The remote's watch is the only timer with its interval.
    for (const auto* slot : backend.timers)
      if (slot->interval == plat::TRemoteControl::WatchIntervalMs && slot->armed) return true;
    return false;
  };
  EXPECT_FALSE(watchArmed());
  PlaySlot(0);
  EXPECT_TRUE(watchArmed());
  Main().trayPause.LeftButtonReleased();
  EXPECT_FALSE(watchArmed());
  Main().trayPause.LeftButtonReleased();
  EXPECT_TRUE(watchArmed());
  Main().trayStop.LeftButtonReleased();
  EXPECT_FALSE(watchArmed());
}

using RemoteAbsentAppTest = testing::AppFixture;

TEST_F(RemoteAbsentAppTest, WithoutAPeerNothingWatchesThePlayer) {
  backend.remoteAvailable = false;
  StartUp();
  plat::TRemoteControl remote(*app);
  WireRemoteControl(Main(), remote);
  EndSplash();
  Main().CurrSong = Song("a.mp3");
  Main().trayPlay.LeftButtonReleased();
  ASSERT_EQ(Device().Mode(), TMPModes::mpPlaying);
  for (const auto* slot : backend.timers)
    EXPECT_FALSE(slot->armed && slot->interval == plat::TRemoteControl::WatchIntervalMs);
  EXPECT_TRUE(backend.remoteChanges.empty());
}

using RemoteAbsentTest = testing::TempDirFixture;

TEST_F(RemoteAbsentTest, WithoutARemoteTheProgramRunsAsBefore) {
  plat::fake::FakeBackend backend;
  backend.remoteAvailable = false;
  WriteState({"Shuffle Mode", ""});
  EXPECT_EQ(RunBrellow(backend, StartUpValue()), 0);
  EXPECT_EQ(backend.remote, nullptr);
  EXPECT_TRUE(backend.messages.empty());
}

}  // namespace
}  // namespace brellow
