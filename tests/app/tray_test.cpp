// The tray icons as the user works them: repeated left releases, commands while the About window
// is open, and the window brought forward before the menu opens on a right release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/AppFixture.h"

namespace brellow::testing {
namespace {

using plat::TMouseButton;
using plat::TMPModes;
using Log = std::vector<std::string>;

class TrayTest : public AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    EndSplash();
    backend.screenLog.clear();
  }
};

// A double click is two releases: each runs the handler, after its own restore action.
TEST_F(TrayTest, DoubleClickRunsTheHandlerTwice) {
  SetPlaylist({Song("a.mp3"), Song("b.mp3"), Song("c.mp3"), Song("d.mp3")});
  Main().CurrSong = Main().Songs[0];
  Main().trayPlay.LeftButtonReleased();
  const int opens = Device().openCount;
  const int activations = backend.activations;

  Main().trayNext.LeftButtonReleased();
  Main().trayNext.LeftButtonReleased();

  EXPECT_EQ(Main().SongIndex, 2);
  EXPECT_EQ(Main().CurrSong, Main().Songs[2]);
  EXPECT_EQ(Device().path, Main().Songs[2]);
  EXPECT_EQ(Device().openCount, opens + 2);
  EXPECT_EQ(backend.activations, activations + 2);
}

// About is not modal: Play from the tray plays, and About stays where and as it is.
TEST_F(TrayTest, PlayWhileAboutIsOpenPlaysAndLeavesAboutAlone) {
  ChooseMenuItem(Main().mnuAbout);
  Main().SetLeft(40);
  Main().SetTop(30);
  SetPlaylist({Song("a.mp3")});
  backend.screenLog.clear();

  Main().trayPlay.LeftButtonReleased();

  EXPECT_EQ(Device().path, Main().Songs[0]);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_TRUE(Main().Visible());
  EXPECT_TRUE(Main().btnOK.Visible());
  EXPECT_EQ(Main().Left(), 40);
  EXPECT_EQ(Main().Top(), 30);
  EXPECT_FALSE(Video()->Visible());
  EXPECT_TRUE(backend.messages.empty());
}

// "About..." while About is open raises it again where it is; it does not hide and show it.
TEST_F(TrayTest, AboutAgainBringsTheOpenWindowToTheFront) {
  ChooseMenuItem(Main().mnuAbout);
  ASSERT_TRUE(Main().Visible());
  Main().SetLeft(77);
  backend.FocusForm(nullptr);  // the user works in another program meanwhile
  backend.screenLog.clear();

  app->Dispatch([&] { Main().mnuAbout.Click(); });

  EXPECT_EQ(backend.screenLog, (Log{"front frmMain"}));
  EXPECT_EQ(backend.focusedForm, &Main());
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(Main().Left(), 77);
}

// A right release first brings forward the program's window that had the focus last, then opens
// the menu.
TEST_F(TrayTest, RightReleaseBringsTheLastFocusedWindowForwardBeforeTheMenu) {
  ChooseMenuItem(Main().mnuAbout);
  backend.FocusForm(nullptr);  // another program's window takes the focus
  backend.screenLog.clear();

  ChooseMenuItem(nullptr, &Main().trayStop);

  EXPECT_EQ(backend.screenLog, (Log{"front frmMain", "popup"}));
  EXPECT_EQ(backend.focusedForm, &Main());
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(backend.activations, 0);  // the restore action is the left button's
}

// The video window counts once it has been shown and had the focus: the last of the two wins.
TEST_F(TrayTest, RightReleaseBringsForwardTheVideoWindowWhenItHadTheFocusLast) {
  ChooseMenuItem(Main().mnuAbout);
  Main().FullScreenMode = true;
  SetPlaylist({Song("clip.avi", 60000)});
  Main().CurrSong = Main().Songs[0];
  Main().trayPlay.LeftButtonReleased();
  ASSERT_TRUE(Video()->Visible());
  EXPECT_EQ(app->LastFocused(), Video());
  backend.FocusForm(nullptr);
  backend.screenLog.clear();

  OpenMenu();
  EXPECT_EQ(backend.screenLog, (Log{"front frmVideo", "popup"}));

  backend.FocusForm(&Main());  // the user clicks into the About window
  backend.screenLog.clear();
  OpenMenu();
  EXPECT_EQ(backend.screenLog, (Log{"front frmMain", "popup"}));
}

// A window that had the focus but is hidden now stays hidden: the menu opens on its own.
TEST_F(TrayTest, RightReleaseShowsNoHiddenWindow) {
  ChooseMenuItem(Main().mnuAbout);
  Main().btnOK.OnClick(&Main().btnOK);
  ASSERT_FALSE(Main().Visible());
  ASSERT_EQ(app->LastFocused(), &Main());
  backend.screenLog.clear();

  OpenMenu();

  EXPECT_EQ(backend.screenLog, (Log{"popup"}));
  EXPECT_FALSE(Main().Visible());
  EXPECT_FALSE(Video()->Visible());
}

TEST_F(TrayTest, AWindowDestroyedByExitIsNoLongerBroughtForward) {
  Main().FullScreenMode = true;
  SetPlaylist({Song("clip.avi", 60000)});
  Main().CurrSong = Main().Songs[0];
  Main().trayPlay.LeftButtonReleased();
  ASSERT_EQ(app->LastFocused(), Video());
  ChooseMenuItem(Main().mnuExit);
  ASSERT_EQ(Video(), nullptr);
  EXPECT_EQ(app->LastFocused(), nullptr);
  backend.screenLog.clear();

  OpenMenu();  // a right release still queued when Exit ran
  EXPECT_EQ(backend.screenLog, (Log{"popup"}));
}

}  // namespace
}  // namespace brellow::testing
