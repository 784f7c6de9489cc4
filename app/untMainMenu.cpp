// The popup menu: its items as the window loads them, the refresh that runs before each
// opening, and the shuffle toggle.
#include <algorithm>
#include <string>

#include "app/untMain.h"
#include "core/MediaKinds.h"
#include "core/Paths.h"
#include "core/Playlist.h"

namespace brellow {

namespace {

using Item = plat::TMenuItem TfrmMain::*;
using Handler = void (TfrmMain::*)(plat::TObject*);

// Slot i of the playlist is song item i and remove item i; the names run 1 .. 9, 0.
constexpr Item SongItems[MaxSongs] = {&TfrmMain::mnuSong1, &TfrmMain::mnuSong2, &TfrmMain::mnuSong3,
                                      &TfrmMain::mnuSong4, &TfrmMain::mnuSong5, &TfrmMain::mnuSong6,
                                      &TfrmMain::mnuSong7, &TfrmMain::mnuSong8, &TfrmMain::mnuSong9,
                                      &TfrmMain::mnuSong0};
constexpr Item RemoveItems[MaxSongs] = {
    &TfrmMain::mnuRemove1, &TfrmMain::mnuRemove2, &TfrmMain::mnuRemove3, &TfrmMain::mnuRemove4,
    &TfrmMain::mnuRemove5, &TfrmMain::mnuRemove6, &TfrmMain::mnuRemove7, &TfrmMain::mnuRemove8,
    &TfrmMain::mnuRemove9, &TfrmMain::mnuRemove0};

constexpr int NoImage = -1;
constexpr int RemoveImage = 4;  // the black X
constexpr int SongImage = 7;    // the notes, until the refresh picks the kind's picture

struct MenuRow {
  Item item;
  const char* name;
  const char* caption;
  int image;
  int tag;
  bool enabled;
  bool visible;
  Handler handler;
};

// The top level as loaded. Song items start hidden; the refresh shows the used slots.
constexpr MenuRow TopLevel[] = {
    {&TfrmMain::mnuNew, "mnuNew", "&New Playlist", 0, 0, true, true, &TfrmMain::mnuNewClick},
    {&TfrmMain::mnuOpen, "mnuOpen", "&Open Playlist...", 1, 0, true, true, &TfrmMain::mnuOpenClick},
    {&TfrmMain::mnuSave, "mnuSave", "&Save Playlist", 2, 0, true, true, &TfrmMain::mnuSaveClick},
    {&TfrmMain::mnuSep0, "mnuSep0", "-", NoImage, 0, true, true, nullptr},
    {&TfrmMain::mnuAdd, "mnuAdd", "Add &Song...", 3, 0, true, true, &TfrmMain::mnuAddClick},
    {&TfrmMain::mnuRemove, "mnuRemove", "&Remove Song", RemoveImage, 0, false, true, nullptr},
    {&TfrmMain::mnuShuffle, "mnuShuffle", "&Shuffle", 11, 0, true, true,
     &TfrmMain::mnuShuffleClick},
    {&TfrmMain::mnuFullScreen, "mnuFullScreen", "&Full Screen", NoImage, 0, true, true,
     &TfrmMain::mnuFullScreenClick},
    {&TfrmMain::mnuSep1, "mnuSep1", "-", NoImage, 0, true, true, nullptr},
    {&TfrmMain::mnuCurrSong, "mnuCurrSong", "(No song)", NoImage, 0, false, true, nullptr},
    {&TfrmMain::mnuSep, "mnuSep", "-", NoImage, 0, true, false, nullptr},
    {&TfrmMain::mnuSong1, "mnuSong1", "", SongImage, 0, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong2, "mnuSong2", "", SongImage, 1, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong3, "mnuSong3", "", SongImage, 2, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong4, "mnuSong4", "", SongImage, 3, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong5, "mnuSong5", "", SongImage, 4, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong6, "mnuSong6", "", SongImage, 5, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong7, "mnuSong7", "", SongImage, 6, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong8, "mnuSong8", "", SongImage, 7, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong9, "mnuSong9", "", SongImage, 8, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSong0, "mnuSong0", "", SongImage, 9, true, false, &TfrmMain::mnuSong0Click},
    {&TfrmMain::mnuSep2, "mnuSep2", "-", NoImage, 0, true, true, nullptr},
    {&TfrmMain::mnuAbout, "mnuAbout", "&About...", 6, 0, true, true, &TfrmMain::mnuAboutClick},
    {&TfrmMain::mnuExit, "mnuExit", "E&xit", 5, 0, true, true, &TfrmMain::mnuExitClick},
};

constexpr const char* RemoveNames[MaxSongs] = {
    "mnuRemove1", "mnuRemove2", "mnuRemove3", "mnuRemove4", "mnuRemove5",
    "mnuRemove6", "mnuRemove7", "mnuRemove8", "mnuRemove9", "mnuRemove0"};

// A file name shown as a caption: "&" marks the accelerator there, so a literal one is doubled
// to show as written ("Rock & Roll.mp3").
std::string CaptionText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    shown += c;
    if (c == '&') shown += '&';
  }
  return shown;
}

}  // namespace

plat::TMenuItem* TfrmMain::SongItem(int slot) {
  return slot >= 0 && slot < MaxSongs ? &(this->*SongItems[slot]) : nullptr;
}

plat::TMenuItem* TfrmMain::RemoveItem(int slot) {
  return slot >= 0 && slot < MaxSongs ? &(this->*RemoveItems[slot]) : nullptr;
}

void TfrmMain::BuildMenu() {
  mnuMain.Images = &imlMenu;
  mnuMain.OnPopup = [this](plat::TObject* s) { mnuMainPopup(s); };
  mnuMain.OnPreview = [this](plat::TObject*) { ShowStateInMenu(); };
  for (const MenuRow& row : TopLevel) {
    plat::TMenuItem& item = this->*row.item;
    item.Name = row.name;
    item.Caption = row.caption;
    item.ImageIndex = row.image;
    item.Tag = row.tag;
    item.Enabled = row.enabled;
    item.Visible = row.visible;
    if (row.handler)
      item.OnClick = [this, handler = row.handler](plat::TObject* s) { (this->*handler)(s); };
    mnuMain.Items.push_back(&item);
  }
  // The two kinds of item the refresh puts check marks on. Full Screen never carries one.
  mnuShuffle.Checkable = true;
  for (int slot = 0; slot < MaxSongs; ++slot) SongItem(slot)->Checkable = true;
  for (int slot = 0; slot < MaxSongs; ++slot) {
    plat::TMenuItem& item = *RemoveItem(slot);
    item.Name = RemoveNames[slot];
    item.ImageIndex = RemoveImage;
    item.Tag = slot;
    item.OnClick = [this](plat::TObject* s) { mnuRemove0Click(s); };
    mnuRemove.Items.push_back(&item);
  }
}

void TfrmMain::mnuMainPopup(plat::TObject*) {
  ShowStateInMenu();
  // The same comparison that marks the current song moves SongIndex to the last checked slot;
  // that rule has its home in the playlist rules.
  SyncSongIndexToCurrSong(*this);
}

void TfrmMain::ShowStateInMenu() {
  mnuShuffle.Checked = ShuffleMode;
  mnuCurrSong.Caption = CurrSong.empty() ? "(NoSong)" : CaptionText(ExtractFileName(CurrSong));
  mnuRemove.Enabled = false;
  mnuSep.Visible = false;

  // The invariant keeps SongCount within the ten items; the clamp only keeps a broken state
  // from reaching past them.
  const int used = std::clamp(SongCount, 0, MaxSongs);
  for (int slot = 0; slot < used; ++slot) {
    const std::string& song = Songs[std::size_t(slot)];
    const std::string caption =
        "&" + std::to_string(slot + 1) + ". " + CaptionText(ExtractFileName(song));
    plat::TMenuItem& songItem = *SongItem(slot);
    plat::TMenuItem& removeItem = *RemoveItem(slot);
    songItem.Caption = caption;
    removeItem.Caption = caption;
    songItem.Visible = true;
    removeItem.Visible = true;
    songItem.ImageIndex = MediaKindImage(MediaKindOf(song));
    songItem.Checked = song == CurrSong;  // byte for byte, case counts
    mnuRemove.Enabled = true;
    mnuSep.Visible = true;
  }
  mnuFullScreen.Visible = IsVideoFile(CurrSong);
  for (int slot = used; slot < MaxSongs; ++slot) {
    SongItem(slot)->Visible = false;
    RemoveItem(slot)->Visible = false;
  }
}

void TfrmMain::mnuShuffleClick(plat::TObject*) {
  ShuffleMode = !ShuffleMode;
}

}  // namespace brellow
