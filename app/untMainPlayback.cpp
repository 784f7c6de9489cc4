// The transport operations Play, Pause and Stop, and the full-screen switch.
#include "app/untMain.h"
#include "app/untVideo.h"
#include "core/MediaKinds.h"
#include "core/Paths.h"
#include "core/Playlist.h"

namespace brellow {

namespace {

// The video fills the whole panel, which covers the primary screen.
plat::TRect FullScreenRect(plat::IBackend& screen) {
  return plat::TRect{0, 0, screen.ScreenWidth(), screen.ScreenHeight()};
}

}  // namespace

// The only road by which a song starts: reopens CurrSong (so a paused or playing song starts
// again from its beginning), routes its picture, plays it and arms the watch.
void TfrmMain::Play(plat::TObject*) {
  TakeFirstSongIfNone(*this);
  if (!FileExists(fs_, CurrSong)) {
    // The message is the path alone; the song that plays, the window and the watch stay as
    // they are.
    plat::ShowMessage(Program(), CurrSong);
    return;
  }
  Music.FileName = CurrSong;
  try {
    Music.Open();
  } catch (...) {
    // Open closed the previous medium before it failed, so nothing is open now. A watch left
    // running would read the length of nothing and report "No MCI device open" every second;
    // switch it off, then let the error itself be shown as usual.
    tmrPlay.SetEnabled(false);
    throw;
  }
  // Routing comes after Open: the display and its rectangle act on the open medium only.
  // frmVideo is gone once Exit destroyed it; never touch it then.
  if (IsVideoFile(CurrSong) && FullScreenMode && frmVideo) {
    frmVideo->Show();
    Music.SetDisplay(&frmVideo->Panel);
    Music.SetDisplayRect(FullScreenRect(Program().Backend()));
  } else {
    if (frmVideo) frmVideo->Hide();
    Music.SetDisplay(nullptr);
  }
  Music.Play();
  tmrPlay.SetEnabled(true);
}

// Toggles the pause; the watch keeps running and sees a paused song as still playing.
void TfrmMain::Pause(plat::TObject*) {
  Music.Pause();
}

// With nothing open the player's Stop raises first, so the watch then keeps its state.
void TfrmMain::Stop(plat::TObject*) {
  Music.Stop();
  tmrPlay.SetEnabled(false);
}

void TfrmMain::mnuFullScreenClick(plat::TObject*) {
  FullScreenMode = !FullScreenMode;
  if (!FullScreenMode) {
    LeaveFullScreen();
    return;
  }
  if (IsVideoFile(CurrSong) && frmVideo) {
    // The medium is neither reopened nor restarted: it only moves into the panel.
    frmVideo->Show();
    Music.SetDisplay(&frmVideo->Panel);
    Music.SetDisplayRect(FullScreenRect(Program().Backend()));
  }
}

void TfrmMain::frmVideoLeaveFullScreen(plat::TObject*) {
  FullScreenMode = false;
  LeaveFullScreen();
}

// Both ways out of the mode: the song stops but the watch stays armed. It then finds the
// position below the length and waits, so nothing starts by itself until the next Play.
// Forgetting the display sends nothing to the medium; the stop follows at once.
void TfrmMain::LeaveFullScreen() {
  Music.SetDisplay(nullptr);
  if (frmVideo) frmVideo->Hide();
  Music.Stop();
}

}  // namespace brellow
