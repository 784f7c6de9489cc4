// Placeholder: the full-screen video window is being written.
#include "untVideo.h"

namespace brellow {
TfrmVideo* frmVideo = nullptr;
TfrmVideo::TfrmVideo() {}
TfrmVideo::~TfrmVideo() = default;
void TfrmVideo::PanelMouseDown(plat::TObject*, plat::TMouseButton, plat::TShiftState, int, int) {}
}  // namespace brellow
