#include "app/untVideo.h"

#include "app/untMain.h"

namespace brellow {

TfrmVideo* frmVideo = nullptr;

namespace {
// The window's designed client size; showing it maximized overrides this.
constexpr int DesignWidth = 688;
constexpr int DesignHeight = 453;
}  // namespace

TfrmVideo::TfrmVideo() {
  Caption = "frmVideo";
  WindowState = plat::TWindowState::wsMaximized;
  SetClientSize(DesignWidth, DesignHeight);
  Panel.SetBounds(0, 0, DesignWidth, DesignHeight);
  Panel.OnMouseDown = [this](plat::TObject* Sender, plat::TMouseButton Button,
                             plat::TShiftState Shift, int X,
                             int Y) { PanelMouseDown(Sender, Button, Shift, X, Y); };
  // A form starts hidden; Play or the full-screen switch shows it.
}

TfrmVideo::~TfrmVideo() = default;

// Any button, any modifier, anywhere: leave full-screen mode and stop the song. The watch keeps
// its state; it sees the stopped song's position below its length and waits for the next Play.
void TfrmVideo::PanelMouseDown(plat::TObject*, plat::TMouseButton, plat::TShiftState, int, int) {
  if (frmMain) {
    frmMain->FullScreenMode = false;
    // Forgetting the display sends nothing to the medium; the stop follows at once.
    frmMain->Music.SetDisplay(nullptr);
  }
  Hide();
  if (frmMain) frmMain->Music.Stop();
}

}  // namespace brellow
