#include "app/untVideo.h"

namespace brellow {

namespace {
// The window's designed client size; showing it maximized overrides this.
constexpr int DesignWidth = 688;
constexpr int DesignHeight = 453;
}  // namespace

TfrmVideo::TfrmVideo(plat::IProgram& program) : TForm(program) {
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

// Any button, any modifier, anywhere: leave full-screen mode.
void TfrmVideo::PanelMouseDown(plat::TObject*, plat::TMouseButton, plat::TShiftState, int, int) {
  if (OnLeaveFullScreen) {
    OnLeaveFullScreen(this);
  } else {
    Hide();
  }
}

}  // namespace brellow
