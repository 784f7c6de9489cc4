// Placeholder: the popup menu and its refresh are being written.
#include "untMain.h"

namespace brellow {
plat::TMenuItem* TfrmMain::SongItem(int) { return nullptr; }
plat::TMenuItem* TfrmMain::RemoveItem(int) { return nullptr; }
void TfrmMain::BuildMenu() {}
void TfrmMain::WireHandlers() {}
void TfrmMain::mnuMainPopup(plat::TObject*) {}
void TfrmMain::mnuShuffleClick(plat::TObject*) {}
}  // namespace brellow
