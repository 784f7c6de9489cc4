// The main window's life: construction and the loaded state, the splash and its end, About, Ok
// and the drag, Exit, the exception display and the program's start-up.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/MediaKinds.h"
#include "core/Paths.h"
#include "core/Untfiles.h"
#include "tests/app/AppFixture.h"
#include "tests/support/FaultyFileSystem.h"
#ifndef _WIN32
#include "tests/support/Unprivileged.h"
#endif

namespace brellow::testing {
namespace {

using plat::TMouseButton;
using plat::TMsgIcon;

// ----- construction --------------------------------------------------------------------------

using ConstructionTest = AppFixture;

TEST_F(ConstructionTest, WithoutStateFileTheStateIsEmptyAndAppDirIsTheProgramFolder) {
  CreateForms();
  EXPECT_EQ(Main().AppDir, Dir());
  EXPECT_EQ(Main().CurrSong, "");
  EXPECT_EQ(Main().SongCount, 0);
  EXPECT_EQ(Main().SongIndex, 0);
  EXPECT_FALSE(Main().ShuffleMode);
  EXPECT_FALSE(Main().FullScreenMode);
  EXPECT_EQ(Main().mnuCurrSong.Caption, "(NoSong)");
}

TEST_F(ConstructionTest, ReadsTheStateFileBeforeTheMenuRefresh) {
  const std::string a = HostPath("/music/a.mp3"), b = HostPath("/music/b.wav");
  WriteState({"Shuffle Mode", "Fullscreen Mode", b, a, a, b, a, a, b});
  CreateForms();
  EXPECT_TRUE(Main().ShuffleMode);
  EXPECT_TRUE(Main().FullScreenMode);
  EXPECT_EQ(Main().CurrSong, b);
  ASSERT_EQ(Main().SongCount, 6);
  // The current song stands in slots 2 and 5: the refresh leaves SongIndex at the later one,
  // and the menu already shows the loaded playlist.
  EXPECT_EQ(Main().SongIndex, 5);
  EXPECT_TRUE(Main().mnuShuffle.Checked);
  EXPECT_EQ(Main().mnuCurrSong.Caption, "b.wav");
  EXPECT_EQ(Main().SongItem(5)->Caption, "&6. b.wav");
  EXPECT_TRUE(Main().SongItem(5)->Checked);
  EXPECT_TRUE(Main().mnuRemove.Enabled);
}

TEST_F(ConstructionTest, CurrentSongOutsideThePlaylistLeavesSongIndexAtZero) {
  WriteState({"/music/gone.mp3", "/music/a.mp3", "/music/b.mp3"});
  CreateForms();
  EXPECT_EQ(Main().CurrSong, "/music/gone.mp3");
  EXPECT_EQ(Main().SongCount, 2);
  EXPECT_EQ(Main().SongIndex, 0);
}

TEST_F(ConstructionTest, NothingShowsAndNothingRunsBeforeTheLoop) {
  CreateForms();
  EXPECT_FALSE(Main().Visible());
  EXPECT_FALSE(Video()->Visible());
  EXPECT_FALSE(Main().btnOK.Visible());
  EXPECT_TRUE(Main().tmrMain.Enabled());
  EXPECT_FALSE(Main().tmrPlay.Enabled());
  for (auto* icon :
       {&Main().trayPrev, &Main().trayPlay, &Main().trayPause, &Main().trayStop, &Main().trayNext})
    EXPECT_FALSE(icon->Visible()) << icon->Hint;
  EXPECT_EQ(backend.trayShown, 0);
  EXPECT_EQ(app->MainForm(), &Main());
}

TEST_F(ConstructionTest, WindowPictureAndOkButton) {
  CreateForms();
  EXPECT_EQ(Main().Width(), 400);
  EXPECT_EQ(Main().Height(), 300);
  EXPECT_EQ(Main().imgMain.Left(), 0);
  EXPECT_EQ(Main().imgMain.Top(), 0);
  EXPECT_EQ(Main().imgMain.Width(), 400);  // sized to the title picture
  EXPECT_EQ(Main().imgMain.Height(), 300);
  const auto& ok = Main().btnOK;
  EXPECT_EQ(ok.Caption, "Ok");
  EXPECT_EQ(ok.FontColor, 0xFFFFC054u);
  EXPECT_EQ((std::vector<int>{ok.Left(), ok.Top(), ok.Width(), ok.Height()}),
            (std::vector<int>{312, 264, 73, 25}));
}

TEST_F(ConstructionTest, TrayIconsShareTheMenuAndShowTheirOwnPicture) {
  CreateForms();
  struct Expected {
    plat::TTrayIcon* icon;
    const char* hint;
    const char* shortName;  // what a desktop that wants ids for the items derives them from
  };
  const Expected icons[] = {{&Main().trayPrev, "Previous Song", "prev"},
                            {&Main().trayPlay, "Play", "play"},
                            {&Main().trayPause, "Pause", "pause"},
                            {&Main().trayStop, "Stop", "stop"},
                            {&Main().trayNext, "Next Song", "next"}};
  int index = 0;
  for (const auto& e : icons) {
    SCOPED_TRACE(e.hint);
    EXPECT_EQ(e.icon->Hint, e.hint);
    EXPECT_EQ(e.icon->ShortName, e.shortName);
    EXPECT_LT(e.icon->Hint.size(), 64u);  // the notification area cuts longer tooltips
    EXPECT_EQ(e.icon->Icons, &Main().imlMain);
    EXPECT_EQ(e.icon->IconIndex, index++);
    EXPECT_EQ(e.icon->PopupMenu, &Main().mnuMain);
    EXPECT_TRUE(e.icon->OnRestore);
  }
  EXPECT_EQ(Main().imlMain.Images.size(), 5u);
}

TEST_F(ConstructionTest, PauseAndStopIconsReachTheirHandlers) {
  StartUp();
  EndSplash();
  // With nothing open the media player refuses both; the message proves the icon called it.
  Main().trayPause.LeftButtonReleased();
  Main().trayStop.LeftButtonReleased();
  ASSERT_EQ(backend.messages.size(), 2u);
  for (const auto& m : backend.messages) {
    EXPECT_EQ(m.text, "No MCI device open.");
    EXPECT_EQ(m.icon, TMsgIcon::Stop);
  }
  EXPECT_EQ(backend.activations, 2);  // the restore action ran first
}

// Each filter entry's description lists, in brackets, exactly the patterns the entry filters
// by; a typo in one half would offer files the description does not promise.
TEST_F(ConstructionTest, DialogFiltersPairDescriptionsWithTheirPatterns) {
  CreateForms();
  auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = s.find('|', start)) != std::string::npos; start = bar + 1)
      parts.push_back(s.substr(start, bar - start));
    parts.push_back(s.substr(start));
    return parts;
  };
  struct Dialog {
    const plat::TOpenDialog* dialog;
    std::size_t entries;
  };
  for (const Dialog& d : {Dialog{&Main().OD, 8}, Dialog{&Main().OPD, 1}, Dialog{&Main().SPD, 1}}) {
    const auto parts = split(d.dialog->Filter);
    ASSERT_EQ(parts.size(), 2 * d.entries) << d.dialog->Filter;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
      const std::string& description = parts[i];
      EXPECT_EQ(description.substr(description.find('(')), "(" + parts[i + 1] + ")");
    }
  }
  EXPECT_EQ(split(Main().OD.Filter)[1], "*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg");
  EXPECT_EQ(split(Main().OD.Filter).back(), "*.*");
  EXPECT_EQ(Main().OPD.Filter, "PlayLists (*.m3u;*.pls)|*.m3u;*.pls");
  EXPECT_EQ(Main().SPD.Filter, Main().OPD.Filter);
  EXPECT_TRUE(Main().SPD.IsSaveDialog());
  EXPECT_TRUE(Main().OD.Options & plat::TOpenDialog::ofFileMustExist);
  EXPECT_TRUE(Main().OPD.Options & plat::TOpenDialog::ofFileMustExist);
  EXPECT_FALSE(Main().SPD.Options & plat::TOpenDialog::ofFileMustExist);
  EXPECT_TRUE(Main().SPD.Options & plat::TOpenDialog::ofOverwritePrompt);
}

// The kinds table is the one home of the extensions: the song dialog offers exactly its rows
// under "All Supported Files", and each row in the group of its kind.
TEST_F(ConstructionTest, SongFilterOffersEveryRowOfTheKindsTable) {
  CreateForms();
  // Entry description -> its patterns.
  std::map<std::string, std::set<std::string>> entries;
  std::vector<std::string> parts;
  const std::string& filter = Main().OD.Filter;
  for (std::size_t start = 0, bar = 0; bar != std::string::npos; start = bar + 1) {
    bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
  }
  ASSERT_EQ(parts.size() % 2, 0u) << filter;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    std::set<std::string>& patterns = entries[parts[i].substr(0, parts[i].find(" ("))];
    for (std::size_t start = 0, semi = 0; semi != std::string::npos; start = semi + 1) {
      semi = parts[i + 1].find(';', start);
      patterns.insert(parts[i + 1].substr(start, semi == std::string::npos ? semi : semi - start));
    }
  }
  const std::map<TMediaKind, std::string> groupOfKind = {
      {mkMusic, "All Music Files"}, {mkVideo, "All Video Files"}, {mkWave, "All Waves"}};

  std::set<std::string> fromTable;
  for (const MediaKindRow& row : MediaKindTable()) {
    std::string pattern = "*";
    for (char c : row.extension) pattern += static_cast<char>(std::tolower(c));
    SCOPED_TRACE(pattern);
    fromTable.insert(pattern);
    ASSERT_TRUE(groupOfKind.count(row.kind));
    EXPECT_TRUE(entries[groupOfKind.at(row.kind)].count(pattern));
  }
  EXPECT_EQ(entries["All Supported Files"], fromTable);
}

TEST_F(ConstructionTest, ShufflePickStaysInRangeAndVaries) {
  CreateForms();
  for (int n : {1, 2, 10}) {
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
      const int pick = Main().Random(n);
      ASSERT_GE(pick, 0);
      ASSERT_LT(pick, n);
      seen.insert(pick);
    }
    EXPECT_EQ(int(seen.size()), n);  // 300 draws miss one of ten with odds below 1e-12
  }
}

// ----- the splash ----------------------------------------------------------------------------

using SplashTest = AppFixture;

TEST_F(SplashTest, FirstShowingIsCentredAndRaisedToZeroOnASmallScreen) {
  struct Case {
    int screenW, screenH, left, top;
  };
  for (const Case& c : {Case{1024, 768, 312, 234}, Case{1025, 769, 312, 234}, Case{300, 200, 0, 0},
                        Case{401, 1000, 0, 350}}) {
    SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH));
    backend.screenWidth = c.screenW;
    backend.screenHeight = c.screenH;
    StartUp();
    EXPECT_TRUE(Main().Visible());
    EXPECT_EQ(Main().Left(), c.left);
    EXPECT_EQ(Main().Top(), c.top);
    app->DestroyForm(Video());
    app->DestroyForm(&Main());
  }
}

TEST_F(SplashTest, EndsOnceAfterTwoSecondsWithTheIconsAndOk) {
  StartUp();
  backend.Advance(1999);
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(backend.trayShown, 0);
  backend.Advance(1);
  EXPECT_FALSE(Main().Visible());
  EXPECT_FALSE(Main().tmrMain.Enabled());
  EXPECT_TRUE(Main().btnOK.Visible());
  EXPECT_EQ(backend.trayShown, 5);
  EXPECT_TRUE(backend.messages.empty());
  // It never fires again: an About window opened later stays up.
  ChooseMenuItem(Main().mnuAbout);
  backend.Advance(10000);
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(backend.trayShown, 5);
}

// Refusing the k-th icon shows which ones came before it: that proves the order.
TEST_F(SplashTest, RefusedIconEndsTheSplashStepThere) {
  const std::string song = Media("kept.mp3");
  for (int refused = 0; refused < 5; ++refused) {
    SCOPED_TRACE("refused icon " + std::to_string(refused));
    WriteState({song, song});
    backend.trayRefuseFrom = refused;
    backend.trayShown = 0;
    backend.messages.clear();
    StartUp();
    EndSplash();
    plat::TTrayIcon* order[] = {&Main().trayPrev, &Main().trayPlay, &Main().trayPause,
                                &Main().trayStop, &Main().trayNext};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(order[i]->Visible(), i < refused) << i;
    EXPECT_FALSE(Main().Visible());
    EXPECT_FALSE(Main().tmrMain.Enabled());
    EXPECT_FALSE(Main().btnOK.Visible());
    EXPECT_FALSE(Main().tmrPlay.Enabled());  // the remembered song did not start
    EXPECT_EQ(backend.lastEngine->openCount, 0);
    ASSERT_EQ(backend.messages.size(), 1u);
    EXPECT_EQ(backend.messages[0].caption, "Quenloft");
    EXPECT_EQ(backend.messages[0].text, "Cannot Create System Shell Notification Icon.");
    EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
    app->DestroyForm(Video());
    app->DestroyForm(&Main());
  }
}

TEST_F(SplashTest, AboutAfterARefusedIconHasNoOkAndCannotBeDragged) {
  backend.trayRefuseFrom = 2;
  StartUp();
  EndSplash();
  ChooseMenuItem(&Main().mnuAbout, &Main().trayPrev);
  ASSERT_TRUE(Main().Visible());
  EXPECT_FALSE(Main().btnOK.Visible());
  const int left = Main().Left(), top = Main().Top();
  Main().imgMain.OnMouseDown(&Main().imgMain, TMouseButton::mbLeft, 0, 10, 10);
  Main().imgMain.OnMouseMove(&Main().imgMain, 0, 50, 60);
  EXPECT_EQ(Main().Left(), left);
  EXPECT_EQ(Main().Top(), top);
}

TEST_F(SplashTest, RemembersTheSongOnlyWhenItsFileExists) {
  struct Case {
    const char* name;
    bool songExists;
    bool songEmpty;
    bool plays;
  };
  for (const Case& c :
       {Case{"existing song", true, false, true}, Case{"missing song", false, false, false},
        Case{"no current song, playlist present", true, true, false}}) {
    SCOPED_TRACE(c.name);
    const std::string song = c.songExists ? Media("song.mp3") : MissingMedia("song.mp3");
    WriteState({c.songEmpty ? "" : song, Media("other.mp3"), song});
    backend.messages.clear();
    StartUp();
    EndSplash();
    EXPECT_TRUE(Main().trayNext.Visible());
    EXPECT_TRUE(Main().btnOK.Visible());
    EXPECT_TRUE(backend.messages.empty());  // a missing remembered song is passed over quietly
    EXPECT_EQ(Main().tmrPlay.Enabled(), c.plays);
    ASSERT_NE(backend.lastEngine, nullptr);
    if (c.plays) {
      EXPECT_EQ(backend.lastEngine->path, song);
      EXPECT_EQ(backend.lastEngine->Mode(), plat::TMPModes::mpPlaying);
    } else {
      EXPECT_EQ(backend.lastEngine->openCount, 0);
    }
    app->DestroyForm(Video());
    app->DestroyForm(&Main());
  }
}

TEST_F(SplashTest, OpenFailureOfTheRememberedSongIsShownAfterTheIconsAreUp) {
  const std::string song = Media("broken.mp3");
  backend.media.failures[song] = "The driver cannot recognize the specified command parameter";
  WriteState({song});
  StartUp();
  EndSplash();
  EXPECT_EQ(backend.trayShown, 5);
  EXPECT_TRUE(Main().btnOK.Visible());
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].text,
            "The driver cannot recognize the specified command parameter.");
}

// ----- About, Ok and the drag ----------------------------------------------------------------

class AboutTest : public AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    EndSplash();
  }
  void Down(TMouseButton b, int x, int y) {
    Main().imgMain.OnMouseDown(&Main().imgMain, b, 0, x, y);
  }
  void Move(int x, int y) { Main().imgMain.OnMouseMove(&Main().imgMain, 0, x, y); }
  void Up(TMouseButton b, int x, int y) { Main().imgMain.OnMouseUp(&Main().imgMain, b, 0, x, y); }
  std::pair<int, int> Where() { return {Main().Left(), Main().Top()}; }
};

TEST_F(AboutTest, ShowsWhereTheSplashWasAndOkHidesIt) {
  ChooseMenuItem(Main().mnuAbout);
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(Where(), std::make_pair(312, 234));
  Main().btnOK.OnClick(&Main().btnOK);
  EXPECT_FALSE(Main().Visible());
}

TEST_F(AboutTest, DragKeepsTheGrabbedPointUnderTheCursor) {
  ChooseMenuItem(Main().mnuAbout);
  Down(TMouseButton::mbLeft, 10, 20);
  EXPECT_TRUE(Main().Dragging);
  Move(30, 25);  // the window follows: the picture point (10, 20) is under the cursor again
  EXPECT_EQ(Where(), std::make_pair(332, 239));
  Move(10, 20);  // no offset from the grab point, no movement
  EXPECT_EQ(Where(), std::make_pair(332, 239));
  Move(-5, 0);  // beyond the window's edge: capture keeps the moves coming
  EXPECT_EQ(Where(), std::make_pair(317, 219));
  Up(TMouseButton::mbLeft, -5, 0);
  EXPECT_FALSE(Main().Dragging);
  Move(100, 100);
  EXPECT_EQ(Where(), std::make_pair(317, 219));
}

TEST_F(AboutTest, OnlyTheLeftButtonStartsADrag) {
  ChooseMenuItem(Main().mnuAbout);
  for (TMouseButton b : {TMouseButton::mbRight, TMouseButton::mbMiddle}) {
    Down(b, 10, 10);
    EXPECT_FALSE(Main().Dragging);
    Move(50, 50);
    EXPECT_EQ(Where(), std::make_pair(312, 234));
    Up(b, 50, 50);
  }
}

TEST_F(AboutTest, ReleasingAnyButtonEndsTheDrag) {
  ChooseMenuItem(Main().mnuAbout);
  Down(TMouseButton::mbLeft, 10, 10);
  Up(TMouseButton::mbRight, 10, 10);  // the left button is still held
  EXPECT_FALSE(Main().Dragging);
  Move(60, 60);
  EXPECT_EQ(Where(), std::make_pair(312, 234));
}

TEST_F(AboutTest, ComesBackWhereItWasDraggedAndAboutAgainKeepsItThere) {
  ChooseMenuItem(Main().mnuAbout);
  Down(TMouseButton::mbLeft, 0, 0);
  Move(-100, 40);
  Up(TMouseButton::mbLeft, -100, 40);
  ASSERT_EQ(Where(), std::make_pair(212, 274));
  ChooseMenuItem(Main().mnuAbout);  // while open: brought to the front where it is
  EXPECT_EQ(Where(), std::make_pair(212, 274));
  Main().btnOK.OnClick(&Main().btnOK);
  ChooseMenuItem(Main().mnuAbout);
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(Where(), std::make_pair(212, 274));
}

TEST_F(SplashTest, ThePictureCannotBeDraggedDuringTheSplash) {
  StartUp();
  Main().imgMain.OnMouseDown(&Main().imgMain, TMouseButton::mbLeft, 0, 10, 10);
  EXPECT_FALSE(Main().Dragging);
  Main().imgMain.OnMouseMove(&Main().imgMain, 0, 80, 90);
  EXPECT_EQ(Main().Left(), 312);
  EXPECT_EQ(Main().Top(), 234);
}

// ----- Exit ----------------------------------------------------------------------------------

using ExitTest = AppFixture;

TEST_F(ExitTest, WritesTheStateFileAndTerminates) {
  StartUp();
  EndSplash();
  Main().ShuffleMode = true;
  Main().CurrSong = "/music/b.mp3";
  Main().Songs[0] = "/music/a.mp3";
  Main().Songs[1] = "/music/b.mp3";
  Main().Songs[2] = "/music/stale.mp3";  // beyond SongCount: not part of the playlist
  Main().SongCount = 2;
  ChooseMenuItem(Main().mnuExit);
  EXPECT_EQ(ReadBytes(StatePath()),
            "Shuffle Mode\r\n/music/b.mp3\r\n/music/a.mp3\r\n/music/b.mp3\r\n");
  EXPECT_TRUE(app->Terminated());
  EXPECT_TRUE(backend.quitRequested);
  EXPECT_EQ(Video(), nullptr);
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(ExitTest, StateWrittenByExitIsReadBackByTheNextStart) {
  const std::string a = Media("a.mp3"), b = Media("b.avi");
  WriteState({"Fullscreen Mode", b, a, b, a});
  StartUp();
  const std::string before = ReadBytes(StatePath());
  ChooseMenuItem(Main().mnuExit);
  EXPECT_EQ(ReadBytes(StatePath()), before);
}

// A name that is not UTF-8 is shown converted by the backend; the program itself keeps its bytes:
// in the menu's data, in the message that names it missing, and in the state file.
TEST_F(ExitTest, ANameThatIsNotUtf8KeepsItsBytesThroughTheRun) {
  const std::string cafe = Media("caf\xE9.wav");
  const std::string gone = MissingMedia("gar\xE7on.mp3");
  WriteState({gone, cafe, gone});
  const std::string before = ReadBytes(StatePath());
  StartUp();
  EndSplash();
  OpenMenu();
  EXPECT_EQ(Main().SongItem(0)->Caption, "&1. caf\xE9.wav");
  EXPECT_EQ(Main().mnuCurrSong.Caption, "gar\xE7on.mp3");
  ASSERT_EQ(Main().SongIndex, 1);        // the refresh found the current song in slot 1
  Main().trayNext.LeftButtonReleased();  // slot 0: plays
  EXPECT_EQ(Device().path, cafe);
  Main().trayNext.LeftButtonReleased();  // slot 1: gone
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].text, gone);
  ChooseMenuItem(Main().mnuExit);  // CurrSong is the missing song again
  EXPECT_EQ(ReadBytes(StatePath()), before);
}

TEST_F(ExitTest, EmptyStateIsOneEmptyLine) {
  StartUp();
  ChooseMenuItem(Main().mnuExit);
  EXPECT_EQ(ReadBytes(StatePath()), "\r\n");
}

TEST_F(ExitTest, FailedWriteIsShownAndTheRunGoesOn) {
  // A folder where the state file belongs: nothing is read at start, and Exit cannot write.
  std::filesystem::create_directory(StatePath());
  StartUp();
  EndSplash();
  TfrmVideo* video = Video();
  ChooseMenuItem(Main().mnuExit);
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].caption, "Quenloft");
  EXPECT_EQ(backend.messages[0].text, "File access denied.");
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
  EXPECT_FALSE(app->Terminated());
  EXPECT_FALSE(backend.quitRequested);
  EXPECT_EQ(Video(), video);
  EXPECT_TRUE(Main().trayNext.Visible());
  EXPECT_TRUE(std::filesystem::is_directory(StatePath()));
  // Exit can be chosen again, and succeeds once the way is clear.
  ChooseMenuItem(Main().mnuExit);
  EXPECT_EQ(backend.messages.size(), 2u);
  std::filesystem::remove(StatePath());
  ChooseMenuItem(Main().mnuExit);
  EXPECT_EQ(backend.messages.size(), 2u);
  EXPECT_TRUE(app->Terminated());
  EXPECT_EQ(ReadBytes(StatePath()), "\r\n");
}

TEST_F(ExitTest, EventsAfterExitLeaveTheGoneVideoWindowAlone) {
  const std::string clip = Media("clip.avi");
  WriteState({"Fullscreen Mode", clip, clip});
  StartUp();
  EndSplash();
  ASSERT_TRUE(Video()->Visible());  // the remembered video plays full screen
  ChooseMenuItem(Main().mnuExit);
  ASSERT_EQ(Video(), nullptr);
  EXPECT_EQ(Main().Music.Display(), nullptr);  // the player let go of the destroyed panel
  // Events queued before the quit arrives: play the video again, stop, step, tick the watch.
  Main().trayPlay.LeftButtonReleased();
  Main().trayStop.LeftButtonReleased();
  Main().trayNext.LeftButtonReleased();
  Main().trayPrev.LeftButtonReleased();
  ChooseMenuItem(Main().mnuFullScreen);
  ChooseMenuItem(Main().mnuExit);  // a second Exit finds no window to destroy
  backend.Advance(3000);
  EXPECT_EQ(Video(), nullptr);
  EXPECT_TRUE(app->Terminated());
}

// ----- the exception display -----------------------------------------------------------------

TEST(ExceptionDisplayText, FullStopUnlessEmptyOrEndingAtOrBelowFullStop) {
  struct Case {
    std::string message, shown;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"abc.", "abc."},
      {"abc!", "abc!"},  // '!' sorts below '.'
      {"abc)", "abc)"},
      {"a b ", "a b "},
      {"abc-", "abc-"},
      {"abc/", "abc/."},  // '/' sorts just above '.'
      {"x9", "x9."},
      {"caf\xC3\xA9", "caf\xC3\xA9."},  // bytes from 0x80 up count as above '.'
      {"I/O error 32", "I/O error 32."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::ExceptionDisplayText(c.message), c.shown) << c.message;
}

// ----- the program's start-up ----------------------------------------------------------------

// The names the desktop, the media controls and the saved state know the program by: a change
// here loses the user's state folder, the desktop file and the remote's name.
TEST(Identity, TheProgramsNamesStayAsTheDesktopKnowsThem) {
  const TIdentity& identity = ProgramIdentity();
  EXPECT_EQ(identity.Title, "Quenloft");
  EXPECT_EQ(identity.Name, "Brellow");
  EXPECT_EQ(identity.DesktopId, "quenloft");
  EXPECT_EQ(identity.BusName, "quenloft");
#if defined(_WIN32)
  EXPECT_EQ(identity.StateFolder, "Brellow");
#else
  EXPECT_EQ(identity.StateFolder, "brellow");
#endif
}

using StartUpTest = TempDirFixture;

TEST_F(StartUpTest, NormalRunReturnsZeroWithoutAMessage) {
  plat::fake::FakeBackend backend;
  EXPECT_EQ(RunBrellow(backend, StartUpValue()), 0);
  EXPECT_TRUE(backend.messages.empty());
}

// A state file that exists but cannot be read ends the start-up with the error table's message
// for the host's error, and a full stop. Each host error is injected into the first read.
TEST_F(StartUpTest, StateFileReadFailureShowsTheTablesMessage) {
  struct Case {
    int err;
    const char* shown;
  };
  const Case cases[] = {
      {EACCES, "File access denied."}, {EPERM, "File access denied."}, {ENOENT, "File not found."},
      {EIO, "I/O error 5."},  // a failing disk is not a denied access, though EIO is 5 here
      {EBUSY, "I/O error 16."},
  };
  WriteState({"/music/a.mp3", "/music/a.mp3"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    FaultyFileSystem fs;
    fs.FailAlways(FsCall::Read, c.err);
    plat::fake::FakeBackend backend;
    EXPECT_EQ(RunBrellow(backend, StartUpValue(fs)), 1);
    ASSERT_EQ(backend.messages.size(), 1u);
    EXPECT_EQ(backend.messages[0].caption, "Quenloft");
    EXPECT_EQ(backend.messages[0].text, c.shown);
    EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
    EXPECT_EQ(backend.trayShown, 0);
  }
}

#ifdef _WIN32
// Another program holds the state file open for writing: Windows refuses to share it, and the
// start-up ends with the system's own number.
TEST_F(StartUpTest, StateFileHeldOpenByAnotherProgramShowsSystemError32) {
  WriteState({"/music/a.mp3"});
  std::ofstream holder(NativePath(StatePath()), std::ios::binary | std::ios::app);
  ASSERT_TRUE(holder.is_open());
  plat::fake::FakeBackend backend;
  EXPECT_EQ(RunBrellow(backend, StartUpValue()), 1);
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].caption, "Quenloft");
  EXPECT_EQ(backend.messages[0].text, "I/O error 32.");
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
  EXPECT_EQ(backend.trayShown, 0);
}
#else
// Permission bits, another user and /proc: POSIX only.
// A state file the user may not read, for real: as root the start-up runs in a child that has
// dropped to an unprivileged user first, since root reads any file.
TEST_F(StartUpTest, StateFileTheUserMayNotReadIsReportedAsDenied) {
  WriteState({"/music/a.mp3"});
  ASSERT_EQ(::chmod(StatePath().c_str(), 0), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0755), 0);  // the file itself must still be seen
  const std::string report = InChildAsUnprivilegedUser([this]() -> std::string {
    if (!FileExists(HostFileSystem(), StatePath())) return "skip: a folder above is closed";
    plat::fake::FakeBackend backend;
    std::string seen = std::to_string(RunBrellow(backend, StartUpValue())) + "|";
    for (const auto& m : backend.messages) seen += m.caption + "|" + m.text + "|";
    return seen + std::to_string(backend.trayShown);
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "1|Quenloft|File access denied.|0");
}

// Reading /proc/self/mem from its start fails with EIO for any user, root included, while the
// path still names a regular file: a state file that exists but cannot be read.
TEST_F(StartUpTest, UnreadableStateFileEndsStartUpWithItsMessage) {
  const char* unreadable = "/proc/self/mem";
  const int fd = ::open(unreadable, O_RDONLY);
  char byte;
  const bool fails = fd >= 0 && ::read(fd, &byte, 1) < 0;
  if (fd >= 0) ::close(fd);
  if (!fails || !FileExists(HostFileSystem(), unreadable))
    GTEST_SKIP() << "no unreadable regular file here";
  std::filesystem::create_symlink(unreadable, StatePath());

  plat::fake::FakeBackend backend;
  EXPECT_EQ(RunBrellow(backend, StartUpValue()), 1);
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].caption, "Quenloft");
  // EIO has no message of its own in the table: it is shown by its number.
  EXPECT_EQ(backend.messages[0].text, "I/O error 5.");
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
  EXPECT_EQ(backend.trayShown, 0);
}
#endif

}  // namespace
}  // namespace brellow::testing
