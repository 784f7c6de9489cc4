// The main window's own life: construction, the end of the splash, About and Ok, the drag of
// the About window, Exit, and the program's start-up on a backend.
#include "app/untMain.h"

#include <exception>
#include <memory>
#include <random>

#include "app/Images.h"
#include "app/untVideo.h"
#include "core/Paths.h"
#include "core/StateFile.h"
#include "core/StatePlace.h"

namespace brellow {

namespace {

using plat::TOpenDialog;

// The Add Song filter: what the media kinds know, then narrower groups, then anything.
constexpr const char* SongFilter =
    "All Supported Files (*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg)"
    "|*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg"
    "|All Music Files (*.mid;*.rmi;*.mp3;*.mp2;*.mod)|*.mid;*.rmi;*.mp3;*.mp2;*.mod"
    "|All Video Files (*.avi;*.mpeg;*.mpg)|*.avi;*.mpeg;*.mpg"
    "|All Waves (*.wav)|*.wav"
    "|All Midies (*.mid;*.rmi)|*.mid;*.rmi"
    "|All MPEGs (*.mp2;*.mp3)|*.mp2;*.mp3"
    "|All MODs (*.mod)|*.mod"
    "|All Files (*.*)|*.*";
constexpr const char* PlaylistFilter = "PlayLists (*.m3u;*.pls)|*.m3u;*.pls";
constexpr unsigned OpenOptions = TOpenDialog::ofHideReadOnly | TOpenDialog::ofPathMustExist |
                                 TOpenDialog::ofFileMustExist | TOpenDialog::ofEnableSizing;
constexpr unsigned SaveOptions =
    TOpenDialog::ofOverwritePrompt | TOpenDialog::ofHideReadOnly | TOpenDialog::ofEnableSizing;

constexpr std::uint32_t OkFontColor = 0xFFFFC054;  // orange yellow, readable on the dark corner

// A uniform pick in 0 .. n-1 from one generator seeded once from the system's random source,
// so two runs do not shuffle alike.
std::function<int(int)> SeededRandom() {
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  return [engine](int n) {
    if (n <= 1) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(*engine);
  };
}

}  // namespace

const TIdentity& ProgramIdentity() {
  static const TIdentity identity{
      "Quenloft",  // Title
      "Brellow",   // Name
      BRELLOW_DESKTOP_ID,  // DesktopId: the build's, which names the .desktop file
      "quenloft",  // BusName
#if defined(_WIN32)
      "Brellow",  // %LOCALAPPDATA%\Brellow\, named as Windows programs name theirs
#else
      "brellow",  // $XDG_STATE_HOME/brellow/, lower case as the XDG folders are
#endif
  };
  return identity;
}

TStartUp HostStartUp() {
  FileSystem& fs = HostFileSystem();
  return {fs, HostStatePlace(fs, ProgramIdentity().StateFolder)};
}

TfrmMain::TfrmMain(plat::IProgram& program, const TStartUp& startUp)
    : TForm(program), fs_(startUp.Files), f(startUp.Files) {
  BuildWindow();
  // tmrMain has counted since it was made (timers start enabled): the splash lasts 2000 ms from
  // here however long the rest of start-up takes.
  tmrMain.SetInterval(2000);
  tmrMain.OnTimer = [this](plat::TObject* s) { tmrMainTimer(s); };
  // The playback watch runs only once something plays.
  tmrPlay.SetEnabled(false);
  tmrPlay.SetInterval(1000);
  tmrPlay.OnTimer = [this](plat::TObject* s) { tmrPlayTimer(s); };
  LoadTrayIcons(imlMain);
  imlMenu.Images = MenuImages();
  BuildTrayIcons();
  BuildMenu();
  BuildDialogs();
  Random = SeededRandom();

  // The state lives beside the executable, never in the current folder (or, installed where the
  // user cannot write, in the user's state folder).
  AppDir = startUp.State.Folder;
  SongCount = 0;
  std::string statePath = AppDir + StateFileName;
  // Until the user's state folder holds a file of its own, the one beside the executable is read.
  if (!FileExists(fs_, statePath) && !startUp.State.SeedPath.empty())
    statePath = startUp.State.SeedPath;
  if (FileExists(fs_, statePath)) ReadStateFile(f, statePath, *this);
  // Before any command can run, the menu matches the loaded state and SongIndex names the
  // current song's slot.
  mnuMainPopup(nullptr);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildWindow() {
  Caption = "frmMain";
  Position = plat::TPosition::poScreenCenter;
  SetClientSize(400, 300);

  imgMain.Name = "imgMain";
  imgMain.SetPicture(TitlePicture());  // sizes itself to the picture, at 0, 0
  imgMain.OnMouseDown = [this](plat::TObject* s, plat::TMouseButton b, plat::TShiftState sh, int x,
                               int y) { imgMainMouseDown(s, b, sh, x, y); };
  imgMain.OnMouseMove = [this](plat::TObject* s, plat::TShiftState sh, int x, int y) {
    imgMainMouseMove(s, sh, x, y);
  };
  imgMain.OnMouseUp = [this](plat::TObject* s, plat::TMouseButton b, plat::TShiftState sh, int x,
                             int y) { imgMainMouseUp(s, b, sh, x, y); };

  // "Ok" appears only once the splash is over: the splash can be neither closed nor dragged.
  btnOK.Name = "btnOK";
  btnOK.SetBounds(312, 264, 73, 25);
  btnOK.Caption = "Ok";
  btnOK.FontColor = OkFontColor;
  btnOK.SetVisible(false);
  btnOK.OnClick = [this](plat::TObject* s) { btnOKClick(s); };
}

void TfrmMain::BuildTrayIcons() {
  struct Row {
    plat::TTrayIcon TfrmMain::*icon;
    const char* name;
    const char* shortName;
    const char* hint;
    void (TfrmMain::*handler)(plat::TObject*);
  };
  // In the order they appear at the end of the splash; the index is the picture in imlMain.
  static constexpr Row rows[] = {
      {&TfrmMain::trayPrev, "trayPrev", "prev", "Previous Song", &TfrmMain::Prev},
      {&TfrmMain::trayPlay, "trayPlay", "play", "Play", &TfrmMain::Play},
      {&TfrmMain::trayPause, "trayPause", "pause", "Pause", &TfrmMain::Pause},
      {&TfrmMain::trayStop, "trayStop", "stop", "Stop", &TfrmMain::Stop},
      {&TfrmMain::trayNext, "trayNext", "next", "Next Song", &TfrmMain::Next},
  };
  int index = 0;
  for (const Row& row : rows) {
    plat::TTrayIcon& icon = this->*row.icon;
    icon.Name = row.name;
    icon.ShortName = row.shortName;
    icon.Hint = row.hint;
    icon.Icons = &imlMain;
    icon.IconIndex = index++;
    icon.PopupMenu = &mnuMain;
    icon.OnRestore = [this, handler = row.handler](plat::TObject* s) { (this->*handler)(s); };
  }
}

void TfrmMain::BuildDialogs() {
  OD.Filter = SongFilter;
  OD.Options = OpenOptions;
  OPD.Filter = PlaylistFilter;
  OPD.Options = OpenOptions;
  SPD.Filter = PlaylistFilter;
  SPD.Options = SaveOptions;
}

void TfrmMain::tmrMainTimer(plat::TObject*) {
  Hide();
  tmrMain.SetEnabled(false);  // the splash ends once
  // A refused icon throws: the ones before it stay, "Ok" stays hidden and nothing plays.
  for (plat::TTrayIcon* icon : {&trayPrev, &trayPlay, &trayPause, &trayStop, &trayNext})
    icon->SetVisible(true);
  btnOK.SetVisible(true);
  // A remembered song that has gone since the last run is passed over in silence.
  if (FileExists(fs_, CurrSong)) Play(this);
}

void TfrmMain::mnuAboutClick(plat::TObject*) {
  Show();
}

void TfrmMain::btnOKClick(plat::TObject*) {
  Hide();
}

// The picture is the About window's handle; during the splash ("Ok" not yet shown) the window
// stays put.
void TfrmMain::imgMainMouseDown(plat::TObject*, plat::TMouseButton Button, plat::TShiftState, int X,
                                int Y) {
  if (!btnOK.Visible() || Button != plat::TMouseButton::mbLeft) return;
  Dragging = true;
  DragX = X;
  DragY = Y;
}

// Moving the window by the cursor's offset from the grab point keeps that point under it.
void TfrmMain::imgMainMouseMove(plat::TObject*, plat::TShiftState, int X, int Y) {
  if (!Dragging) return;
  SetLeft(Left() + X - DragX);
  SetTop(Top() + Y - DragY);
}

void TfrmMain::imgMainMouseUp(plat::TObject*, plat::TMouseButton, plat::TShiftState, int, int) {
  Dragging = false;
}

void TfrmMain::mnuExitClick(plat::TObject*) {
  // A failed write throws here: the run goes on with everything in place and Exit can be
  // chosen again.
  WriteStateFile(f, AppDir + StateFileName, *this);
  Program().DestroyForm(frmVideo);
  frmVideo = nullptr;  // events still queued must find no video window
  Program().Terminate();
}

void TfrmMain::ConnectVideoWindow(TfrmVideo& video) {
  frmVideo = &video;
  video.OnLeaveFullScreen = [this](plat::TObject* Sender) { frmVideoLeaveFullScreen(Sender); };
}

int RunBrellow(plat::IBackend& backend) {
  return RunBrellow(backend, HostStartUp());
}

int RunBrellow(plat::IBackend& backend, const TStartUp& startUp) {
  int exitCode = 0;
  {
    plat::TApplication app(backend, ProgramIdentity().Title);
    TfrmMain* frmMain = nullptr;
    try {
      frmMain = &app.CreateForm<TfrmMain>(startUp);
      frmMain->ConnectVideoWindow(app.CreateForm<TfrmVideo>());
    } catch (const std::exception& e) {
      app.ShowException(&e);
      exitCode = 1;
    } catch (...) {
      app.ShowException(nullptr);
      exitCode = 1;
    }
    if (exitCode == 0) {
      // Lives for the run only: gone before the application destroys the windows it reads.
      plat::TRemoteControl remote(app);
      WireRemoteControl(*frmMain, remote);
      app.Run();
    }
  }  // the application destroys the windows it still owns
  return exitCode;
}

}  // namespace brellow
