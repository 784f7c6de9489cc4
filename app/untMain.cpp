// Placeholder: start-up, splash, About, drag, Exit and RunBrellow are being written.
#include "untMain.h"

namespace brellow {
TfrmMain* frmMain = nullptr;
bool Dragging = false;
int DragX = 0;
int DragY = 0;
TfrmMain::TfrmMain() {}
TfrmMain::~TfrmMain() = default;
void TfrmMain::tmrMainTimer(plat::TObject*) {}
void TfrmMain::mnuAboutClick(plat::TObject*) {}
void TfrmMain::btnOKClick(plat::TObject*) {}
void TfrmMain::imgMainMouseDown(plat::TObject*, plat::TMouseButton, plat::TShiftState, int, int) {}
void TfrmMain::imgMainMouseMove(plat::TObject*, plat::TShiftState, int, int) {}
void TfrmMain::imgMainMouseUp(plat::TObject*, plat::TMouseButton, plat::TShiftState, int, int) {}
void TfrmMain::mnuExitClick(plat::TObject*) {}
int RunBrellow(plat::IBackend&) { return 1; }
}  // namespace brellow
