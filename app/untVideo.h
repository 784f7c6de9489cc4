#pragma once
// The full-screen video window: borderless, maximized whenever shown, one panel filling it that
// serves as the media player's display. Any mouse button pressed on it asks its owner to leave
// full-screen mode; the window knows nothing of the main window or the player.
#include "platform/Components.h"

namespace brellow {

class TfrmVideo : public plat::TForm {
 public:
  explicit TfrmVideo(plat::IProgram& program);
  ~TfrmVideo() override;

  plat::TPanel Panel{*this};

  void PanelMouseDown(plat::TObject* Sender, plat::TMouseButton Button, plat::TShiftState Shift,
                      int X, int Y);

  // Run by a press on the panel, with this window as Sender. The owner leaves full-screen mode:
  // clears its flag, takes the picture out of the panel, hides this window and stops the song.
  // With no owner listening, the press only hides the window.
  plat::TNotifyEvent OnLeaveFullScreen;
};

}  // namespace brellow
