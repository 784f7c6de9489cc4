#pragma once
// The shared fixture of the app tests: the real main and video windows on the fake backend, a
// temporary folder standing in for the executable's folder (so the state file is read from and
// written to it), and helpers for the state file, media files and the popup menu.
//
// Typical use:
//   WriteState({"Shuffle Mode", song, song});  // before the windows exist
//   StartUp();                                 // both windows as the program makes them, splash
//   EndSplash();                               // 2000 ms on the virtual clock: the tray icons
//   ChooseMenuItem(Main().mnuAbout);           // a right release on an icon, then a pick
//
// The fake media engine opens any path it is given unless `backend.media.failures` names it,
// so empty files made by Media() are enough for Play; FileExists still decides what is missing.
// Song and remove items carry their slot in Tag; a click on one whose slot is not below
// SongCount (a modal dialog may have shrunk the playlist while the menu was built) must change
// nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/untMain.h"
#include "app/untVideo.h"
#include "core/StateFile.h"
#include "platform/Application.h"
#include "platform/fake/FakeBackend.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempFiles.h"

namespace brellow::testing {

// Only the temporary folder and the start-up value that points the state file at it; for tests
// that run the whole RunBrellow on a backend of their own (it makes its own application object).
class TempDirFixture : public ::testing::Test {
 protected:
  TempDirFixture() : dir_(folder_.Root() + PathDelimiter()) {}

  // What the main window is given: the state file in the stand-in executable folder, no seed,
  // and `fs` (the host's unless a test gives a double) for every file it asks about.
  TStartUp StartUpValue(FileSystem& fs = HostFileSystem()) const { return {fs, {dir_, ""}}; }

  // The stand-in executable folder, with its final separator.
  const std::string& Dir() const { return dir_; }
  // A path under that folder, written with '/' between its parts, in the host's style.
  std::string At(const std::string& relative) const { return dir_ + HostStyle(relative); }
  std::string StatePath() const { return dir_ + StateFileName; }

  // An empty file under the folder's "media" subfolder; returns its full path.
  std::string Media(const std::string& name) const { return folder_.Write("media/" + name, ""); }
  // A path in the media subfolder that names no file.
  std::string MissingMedia(const std::string& name) const { return At("gone/" + name); }

  // The state file with these lines, each ended by CR LF, as Exit writes it.
  void WriteState(const std::vector<std::string>& lines) const {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    WriteBytes(StatePath(), bytes);
  }

 private:
  TempDir folder_{"brellow-app"};
  std::string dir_;
};

// The application object on a fake backend, titled as the program titles it; the windows are
// made on request.
class AppFixture : public TempDirFixture {
 protected:
  AppFixture() : app(std::make_unique<plat::TApplication>(backend, ProgramIdentity().Title)) {}
  ~AppFixture() override { app.reset(); }  // destroys the windows it still owns

  // Creates the main window, then the video window, and gives the second to the first, as the
  // program's start-up does (without the loop); an exception from a constructor goes on to the
  // caller.
  void CreateForms() {
    main_ = nullptr;
    main_ = &app->CreateForm<TfrmMain>(StartUpValue(files));
    main_->ConnectVideoWindow(app->CreateForm<TfrmVideo>());
  }
  // CreateForms, then the loop's start: the main window shows as the splash. The fake loop
  // returns at once; tests drive time with backend.Advance.
  void StartUp() {
    CreateForms();
    app->Run();
  }
  // The splash's 2000 ms on the virtual clock: tmrMain fires.
  void EndSplash() { backend.Advance(2000); }

  TfrmMain& Main() { return *main_; }
  // The video window the main window holds; null once Exit destroyed it.
  TfrmVideo* Video() { return main_->frmVideo; }

  // A right-button release on a tray icon (trayPlay unless given): the refresh runs, then the
  // menu "opens" and `item` is picked (nullptr: closed without a pick).
  void ChooseMenuItem(plat::TMenuItem* item, plat::TTrayIcon* via = nullptr) {
    backend.menuPicks.push_back([item](plat::TPopupMenu&) { return item; });
    (via ? *via : Main().trayPlay).RightButtonReleased();
  }
  void ChooseMenuItem(plat::TMenuItem& item) { ChooseMenuItem(&item); }
  // Opens the menu and closes it again: only the refresh runs.
  void OpenMenu() { ChooseMenuItem(nullptr); }

  // The shuffle pick answers from this list, in order (then 0).
  void ScriptRandom(std::vector<int> picks) {
    auto queue = std::make_shared<std::deque<int>>(picks.begin(), picks.end());
    Main().Random = [queue](int) {
      if (queue->empty()) return 0;
      const int value = queue->front();
      queue->pop_front();
      return value;
    };
  }

  // Runs a handler as the message loop does: an exception escaping it is shown in a box.
  void Dispatch(const std::function<void()>& handler) { app->Dispatch(handler); }
  // The fake device behind Main().Music.
  plat::fake::FakeMediaEngine& Device() {
    return dynamic_cast<plat::fake::FakeMediaEngine&>(Main().Music.Engine());
  }
  // Media(name), which the fake device plays for `lengthMs`.
  std::string Song(const std::string& name, std::int64_t lengthMs = 5000) {
    const std::string path = Media(name);
    backend.media.lengths[path] = lengthMs;
    return path;
  }
  // The playlist := these paths, SongIndex 0; CurrSong and playback stay as they are.
  void SetPlaylist(const std::vector<std::string>& paths) {
    ASSERT_LE(paths.size(), static_cast<std::size_t>(MaxSongs));
    for (std::size_t i = 0; i < paths.size(); ++i) Main().Songs[i] = paths[i];
    Main().SongCount = static_cast<std::int32_t>(paths.size());
    Main().SongIndex = 0;
  }

  // The current song := slot `slot` of the playlist, then a left release on the Play icon. A Play
  // that finds the watch enabled keeps its phase; Watch::Restart switches it off first, so that
  // its first tick comes one interval after the song's start.
  enum class Watch { KeepPhase, Restart };
  void PlaySlot(int slot, Watch watch = Watch::KeepPhase) {
    if (watch == Watch::Restart) Main().tmrPlay.SetEnabled(false);
    Main().SongIndex = slot;
    Main().CurrSong = Main().Songs[slot];
    Main().trayPlay.LeftButtonReleased();
  }

  // Captions of the visible items of a menu level, in order.
  static std::vector<std::string> ShownCaptions(const std::vector<plat::TMenuItem*>& items) {
    std::vector<std::string> shown;
    for (const auto* item : items)
      if (item->Visible) shown.push_back(item->Caption);
    return shown;
  }

  plat::fake::FakeBackend backend;
  // The file system the main window is given: the host's until a test makes a call of it fail.
  FaultyFileSystem files;
  std::unique_ptr<plat::TApplication> app;

 private:
  TfrmMain* main_ = nullptr;  // the last main window CreateForms made
};

}  // namespace brellow::testing
