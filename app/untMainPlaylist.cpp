// Song selection (Prev, Next, the song items), the playback watch, and playlist editing. The
// index and list rules live in core; these handlers only add the dialogs, messages and playback.
#include "app/untMain.h"
#include "core/Paths.h"
#include "core/Playlist.h"

namespace brellow {

namespace {

// The slot a song or remove item stands for, carried in its Tag; -1 for any other sender.
int SlotOf(plat::TObject* Sender) {
  const auto* item = dynamic_cast<plat::TComponent*>(Sender);
  return item ? item->Tag : -1;
}

bool IsUsedSlot(const TPlayerState& s, int slot) {
  return slot >= 0 && slot < s.SongCount;
}

}  // namespace

// ----- selection -----------------------------------------------------------------------------

// With an empty playlist there is no slot to step to: the stale text of slot 0 (or position -1)
// would be played, so both commands do nothing then.
void TfrmMain::Prev(plat::TObject*) {
  if (SongCount == 0) return;
  SongIndex = PrevIndex(*this);
  CurrSong = Songs[SongIndex];
  Play(this);
}

void TfrmMain::Next(plat::TObject*) {
  if (SongCount == 0) return;
  SongIndex = NextIndex(*this);
  CurrSong = Songs[SongIndex];
  Play(this);
}

void TfrmMain::mnuSong0Click(plat::TObject* Sender) {
  const int slot = SlotOf(Sender);
  // The refresh shows only used slots; a click that names another (the playlist shrank while
  // the menu was open) has nothing to play.
  if (!IsUsedSlot(*this, slot)) return;
  CurrSong = Songs[slot];
  // A missing file is passed over without a message; the watch moves on from this slot.
  if (FileExists(fs_, CurrSong)) Play(this);
  // Only after Play: when Play fails, SongIndex keeps its old value.
  SongIndex = slot;
}

// One tick of the playback watch: notices that the song has ended (or its file is gone) and
// starts the next existing one. A missing slot costs one tick and is skipped silently.
void TfrmMain::tmrPlayTimer(plat::TObject*) {
  if (SongCount == 0) {
    // The song that plays runs to its end; nothing follows it.
    tmrPlay.SetEnabled(false);
    return;
  }
  const auto position = Music.Position();
  const auto length = Music.Length();  // raises when nothing is open; Play keeps that from here
  // Still playing, or paused, or stopped.
  if (position < length && FileExists(fs_, CurrSong)) return;
  SongIndex = AdvanceIndex(*this, Random);
  if (FileExists(fs_, Songs[SongIndex])) {
    CurrSong = Songs[SongIndex];
    Play(this);
  }
}

// ----- playlist editing ----------------------------------------------------------------------

// Empties the playlist only: the song that plays goes on, and the watch stops itself after it.
void TfrmMain::mnuNewClick(plat::TObject*) {
  ClearPlaylist(*this);
}

void TfrmMain::mnuAddClick(plat::TObject*) {
  if (!CanAddSong(*this)) {
    plat::ShowMessage(Program(), TooManySongsMessage);
    return;
  }
  if (!OD.Execute()) return;
  // The dialog keeps events running while it is open, so another command may have filled the
  // playlist meanwhile: check again before taking a slot.
  if (!CanAddSong(*this)) {
    plat::ShowMessage(Program(), TooManySongsMessage);
    return;
  }
  const std::string path = OD.FileName;
  // The state file and playlist files hold one path per line: a path with a line break would
  // come back as two wrong entries, so it is refused rather than stored.
  if (!IsStorablePath(path)) {
    plat::ShowMessage(Program(), path + "\n\nA file name with a line break cannot be added.");
    return;
  }
  // The first song of an empty playlist starts at once, replacing whatever plays.
  if (AppendSong(*this, path)) Play(this);
}

void TfrmMain::mnuRemove0Click(plat::TObject* Sender) {
  const int slot = SlotOf(Sender);
  if (!IsUsedSlot(*this, slot)) return;
  // The removed song, if it is the one playing, plays on and stays the current song.
  RemoveSong(*this, slot);
}

void TfrmMain::mnuOpenClick(plat::TObject*) {
  if (!OPD.Execute()) return;  // cancelled: the playlist stays as it was
  ReadPlaylistFile(f, *this, OPD.FileName);
}

void TfrmMain::mnuSaveClick(plat::TObject*) {
  if (!SPD.Execute()) return;
  const std::string name = PlaylistSaveName(SPD.FileName);
  if (name != SPD.FileName) {
    // Offer the longer name next time too.
    SPD.FileName = name;
    // The dialog judged the name as typed; the ".m3u" it got afterwards may name a file that
    // nobody agreed to replace.
    if (FileExists(fs_, name) &&
        !plat::Confirm(Program(), name + " already exists.\nDo you want to replace it?")) {
      return;
    }
  }
  WritePlaylistFile(f, *this, name);
}

}  // namespace brellow
