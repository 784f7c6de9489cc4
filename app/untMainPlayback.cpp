// Placeholder: Play, Pause, Stop and Full Screen are being written.
#include "untMain.h"

namespace brellow {
void TfrmMain::Play(plat::TObject*) {}
void TfrmMain::Pause(plat::TObject*) {}
void TfrmMain::Stop(plat::TObject*) {}
void TfrmMain::mnuFullScreenClick(plat::TObject*) {}
}  // namespace brellow
