// Placeholder: song selection, the watch and playlist editing are being written.
#include "untMain.h"

namespace brellow {
void TfrmMain::Prev(plat::TObject*) {}
void TfrmMain::Next(plat::TObject*) {}
void TfrmMain::mnuSong0Click(plat::TObject*) {}
void TfrmMain::tmrPlayTimer(plat::TObject*) {}
void TfrmMain::mnuNewClick(plat::TObject*) {}
void TfrmMain::mnuAddClick(plat::TObject*) {}
void TfrmMain::mnuRemove0Click(plat::TObject*) {}
void TfrmMain::mnuOpenClick(plat::TObject*) {}
void TfrmMain::mnuSaveClick(plat::TObject*) {}
}  // namespace brellow
