#pragma once
// The full-screen video window: borderless, maximized whenever shown, one panel filling it that
// serves as the media player's display. Any mouse button pressed on it leaves full-screen mode.
#include "platform/Components.h"

namespace brellow {

class TfrmVideo : public plat::TForm {
 public:
  TfrmVideo();
  ~TfrmVideo() override;

  plat::TPanel Panel{*this};

  void PanelMouseDown(plat::TObject* Sender, plat::TMouseButton Button, plat::TShiftState Shift,
                      int X, int Y);
};

extern TfrmVideo* frmVideo;

}  // namespace brellow
