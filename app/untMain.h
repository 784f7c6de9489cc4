#pragma once
// The main window: the splash and About picture, and the owner of every component, the player
// state and every handler of the program.
#include <functional>
#include <string>

#include "core/FileSystem.h"
#include "core/Identity.h"
#include "core/PlayerState.h"
#include "core/StatePlace.h"
#include "core/Untfiles.h"
#include "platform/Application.h"
#include "platform/Components.h"
#include "platform/MediaPlayer.h"
#include "platform/RemoteControl.h"

namespace brellow {

class TfrmVideo;

// What the main window is given at start-up: the file system it asks (the host's; a test's own
// in the tests) and where the state file lives (AppDir and the seed read while it holds none).
struct TStartUp {
  FileSystem& Files;
  TStatePlace State;
};

// The start-up of this run: the host's file system, and the state's place chosen between the
// executable's folder and the user's state folder for the program's identity (HostStatePlace).
TStartUp HostStartUp();

class TfrmMain : public plat::TForm, public TPlayerState {
 public:
  TfrmMain(plat::IProgram& program, const TStartUp& startUp);
  ~TfrmMain() override;

  // ----- components, in the order the window loads them -----
  plat::TImage imgMain{*this};
  plat::TSpeedButton btnOK{*this};
  plat::TTimer tmrMain{*this};
  plat::TTimer tmrPlay{*this};
  plat::TMediaPlayer Music{*this};
  plat::TImageList imlMain{*this};  // the five tray pictures
  plat::TImageList imlMenu{*this};  // the twelve menu pictures
  plat::TTrayIcon trayPrev{*this}, trayPlay{*this}, trayPause{*this}, trayStop{*this},
      trayNext{*this};
  plat::TPopupMenu mnuMain{*this};
  plat::TMenuItem mnuNew{*this}, mnuOpen{*this}, mnuSave{*this}, mnuSep0{*this}, mnuAdd{*this},
      mnuRemove{*this}, mnuShuffle{*this}, mnuFullScreen{*this}, mnuSep1{*this}, mnuCurrSong{*this},
      mnuSep{*this}, mnuSong1{*this}, mnuSong2{*this}, mnuSong3{*this}, mnuSong4{*this},
      mnuSong5{*this}, mnuSong6{*this}, mnuSong7{*this}, mnuSong8{*this}, mnuSong9{*this},
      mnuSong0{*this}, mnuSep2{*this}, mnuAbout{*this}, mnuExit{*this};
  plat::TMenuItem mnuRemove1{*this}, mnuRemove2{*this}, mnuRemove3{*this}, mnuRemove4{*this},
      mnuRemove5{*this}, mnuRemove6{*this}, mnuRemove7{*this}, mnuRemove8{*this}, mnuRemove9{*this},
      mnuRemove0{*this};
  plat::TOpenDialog OD{*this};
  plat::TOpenDialog OPD{*this};
  plat::TSaveDialog SPD{*this};

  // The full-screen window, given once both windows exist (ConnectVideoWindow); null before that
  // and once Exit destroyed it.
  TfrmVideo* frmVideo = nullptr;
  // Hooks the video window's events to this window's handlers and keeps it for playback. The
  // application destroys the video window first, so this window outlives every event it gets.
  void ConnectVideoWindow(TfrmVideo& video);

  // The About window's drag: held while the left button is down on the picture after the
  // splash, with the grab point in the picture's coordinates.
  bool Dragging = false;
  int DragX = 0;
  int DragY = 0;

  // The file system every file test of the handlers asks.
  FileSystem& Files() const { return fs_; }

  // Song item i and remove item i (slot i), in slot order.
  plat::TMenuItem* SongItem(int slot);
  plat::TMenuItem* RemoveItem(int slot);

  // ----- shell: start-up, splash and About, Exit -----
  void tmrMainTimer(plat::TObject* Sender);
  void mnuAboutClick(plat::TObject* Sender);
  void btnOKClick(plat::TObject* Sender);
  void imgMainMouseDown(plat::TObject* Sender, plat::TMouseButton Button, plat::TShiftState Shift,
                        int X, int Y);
  void imgMainMouseMove(plat::TObject* Sender, plat::TShiftState Shift, int X, int Y);
  void imgMainMouseUp(plat::TObject* Sender, plat::TMouseButton Button, plat::TShiftState Shift,
                      int X, int Y);
  void mnuExitClick(plat::TObject* Sender);

  // ----- menu -----
  void mnuMainPopup(plat::TObject* Sender);
  // The part of the refresh that sets the items from the player state, changing no field of it:
  // the menu's OnPreview.
  void ShowStateInMenu();
  void mnuShuffleClick(plat::TObject* Sender);

  // ----- playback -----
  void Play(plat::TObject* Sender);
  void Pause(plat::TObject* Sender);
  void Stop(plat::TObject* Sender);
  void mnuFullScreenClick(plat::TObject* Sender);
  // The video window's OnLeaveFullScreen: a press on it clears the mode and stops the song.
  void frmVideoLeaveFullScreen(plat::TObject* Sender);

  // ----- selection -----
  void Prev(plat::TObject* Sender);
  void Next(plat::TObject* Sender);
  void mnuSong0Click(plat::TObject* Sender);
  void tmrPlayTimer(plat::TObject* Sender);

  // ----- playlist editing -----
  void mnuNewClick(plat::TObject* Sender);
  void mnuAddClick(plat::TObject* Sender);
  void mnuRemove0Click(plat::TObject* Sender);
  void mnuOpenClick(plat::TObject* Sender);
  void mnuSaveClick(plat::TObject* Sender);

  // The shuffle pick: a value in 0 .. n-1. Seeded from the system's random source; tests replace
  // it with a fixed sequence.
  std::function<int(int)> Random;

 private:
  FileSystem& fs_;
  LineFile f;  // the state file and the playlists are read and written through it

  void BuildWindow();
  void BuildTrayIcons();
  void BuildDialogs();
  void BuildMenu();
  void LeaveFullScreen();
};

// The desktop's remote control (its media controls and media keys) on the same handlers the
// tray icons and the menu run; the handlers themselves never learn where a command came from.
void WireRemoteControl(TfrmMain& form, plat::TRemoteControl& remote);
// Which handler a remote command runs, given the media player's mode and the playlist; nullptr:
// none (the command means nothing in that state).
using THandler = void (TfrmMain::*)(plat::TObject*);
THandler RemoteCommandHandler(plat::TRemoteCommand command, plat::TMPModes mode, bool deviceOpen,
                              int songCount);

// Who the program is: its title, its name, its names on the desktop and the bus, its state
// folder's name. The backend is made with it, and the state's place follows from it.
const TIdentity& ProgramIdentity();

// The program's start-up and run on a given backend; returns the process exit code: 0 after a
// normal run, 1 when start-up failed (its message shown first). Without a start-up value, the
// host's (HostStartUp).
int RunBrellow(plat::IBackend& backend, const TStartUp& startUp);
int RunBrellow(plat::IBackend& backend);

}  // namespace brellow
