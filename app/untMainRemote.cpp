// The desktop's remote control wired to the main window: what each command runs and what the
// remote reads. The one place where remote commands meet the handlers.
#include "app/untMain.h"

namespace brellow {

namespace {

using plat::TMPModes;
using plat::TPlaybackStatus;
using plat::TRemoteCommand;

TPlaybackStatus StatusOf(TMPModes mode) {
  switch (mode) {
    case TMPModes::mpPlaying:
      return TPlaybackStatus::Playing;
    case TMPModes::mpPaused:
      return TPlaybackStatus::Paused;
    default:
      return TPlaybackStatus::Stopped;  // stopped, at its end, not ready, nothing open
  }
}

// The slot the menu would check for the current song: the last one that holds it.
int SlotOf(const TPlayerState& s) {
  for (int slot = s.SongCount - 1; slot >= 0; --slot)
    if (!s.CurrSong.empty() && s.Songs[slot] == s.CurrSong) return slot;
  return -1;
}

}  // namespace

THandler RemoteCommandHandler(TRemoteCommand command, TMPModes mode, bool deviceOpen,
                              int songCount) {
  // Pause toggles, so it serves both to pause a playing song and to resume a paused one; Play
  // (reopening the current song from its start) is kept for a song that is not under way.
  const bool playing = mode == TMPModes::mpPlaying;
  const bool paused = mode == TMPModes::mpPaused;
  switch (command) {
    case TRemoteCommand::Play:
      if (playing) return nullptr;
      return paused ? &TfrmMain::Pause : &TfrmMain::Play;
    case TRemoteCommand::Pause:
      return playing ? &TfrmMain::Pause : nullptr;
    case TRemoteCommand::PlayPause:
      return playing || paused ? &TfrmMain::Pause : &TfrmMain::Play;
    case TRemoteCommand::Stop:
      // With nothing open the Stop icon reports "No MCI device open"; a media key has nothing
      // to stop then, and says nothing.
      return deviceOpen ? &TfrmMain::Stop : nullptr;
    case TRemoteCommand::Next:
      return songCount > 0 ? &TfrmMain::Next : nullptr;
    case TRemoteCommand::Previous:
      return songCount > 0 ? &TfrmMain::Prev : nullptr;
    case TRemoteCommand::Quit:
      return &TfrmMain::mnuExitClick;
  }
  return nullptr;
}

void WireRemoteControl(TfrmMain& form, plat::TRemoteControl& remote) {
  remote.OnReadState = [&form] {
    plat::TRemoteState state;
    state.Status = StatusOf(form.Music.Mode());
    state.Song = form.CurrSong;
    state.Slot = SlotOf(form);
    state.HasSongs = form.SongCount > 0;
    state.Shuffle = form.ShuffleMode;
    return state;
  };
  remote.OnReadPosition = [&form] { return form.Music.Position(); };
  // The length belongs to the open medium; it is the current song's only while that is open.
  remote.OnReadLength = [&form]() -> std::int64_t {
    if (form.CurrSong.empty() || form.Music.OpenFileName() != form.CurrSong) return -1;
    return form.Music.Length();
  };
  remote.OnCommand = [&form](TRemoteCommand command) {
    const THandler handler =
        RemoteCommandHandler(command, form.Music.Mode(), form.Music.IsOpen(), form.SongCount);
    if (handler) (form.*handler)(&form);
  };
  // The menu item toggles; the remote names the mode it wants.
  remote.OnSetShuffle = [&form](bool on) {
    if (on != form.ShuffleMode) form.mnuShuffleClick(&form.mnuShuffle);
  };
}

}  // namespace brellow
