#pragma once
// A backend for tests: a virtual clock that fires timers, scripted dialog and menu answers
// (which may run further events while "open", as real modal dialogs do), recorded message
// boxes, fake forms and tray icons, and a fake media device with a position and a length.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Components.h"
#include "platform/RemoteControl.h"

namespace brellow::plat::fake {

struct RecordedMessage {
  std::string caption;
  std::string text;
  TMsgIcon icon;
};

// The fake media device. Length comes from `lengths` by path (default 5000 ms); a path listed in
// `failures` fails to open with that text. Position advances with the virtual clock while
// playing and stops at the length (the medium has then ended: position == length).
// A medium that does not answer, as a real engine meets it: the Open of a path in `hangingOpens`
// never answers, and an open medium stops answering once the engine's `stuck` is set. The engine
// gives such a medium up at its deadline: nothing is open afterwards, and the call raises the
// engine's timeout error (Close and the drawing calls raise nothing); the next Open starts
// afresh. The virtual clock does not move meanwhile, as no timer fires while the real GUI thread
// waits. The getters never wait: they answer from the last values.
class FakeMediaEngine;
struct FakeMediaLibrary {
  std::map<std::string, std::int64_t> lengths;
  std::map<std::string, std::string> failures;
  std::set<std::string> hangingOpens;
  std::int64_t defaultLength = 5000;
};

class FakeBackend : public IBackend {
 public:
  FakeBackend();
  ~FakeBackend() override;

  // ----- the virtual clock -----
  std::int64_t Now() const { return now_; }
  // Moves the clock forward, firing every timer that comes due on the way, in time order, and
  // advancing playing media.
  void Advance(std::int64_t ms);

  // ----- scripted answers -----
  // Each file dialog pops the next answer: it may run events (Advance, clicks) and returns the
  // path to confirm, or std::nullopt-like empty string with `confirm` false to cancel.
  struct DialogAnswer {
    std::function<void()> whileOpen;  // runs while the dialog "waits"; may be empty
    bool confirm = true;
    std::string path;
  };
  std::deque<DialogAnswer> dialogAnswers;
  std::vector<const TOpenDialog*> dialogsShown;  // every dialog executed, in order
  // Each popup pops the next pick: a function returning the item to click (nullptr: closed
  // without a pick). With none queued the menu closes without a pick.
  std::deque<std::function<TMenuItem*(TPopupMenu&)>> menuPicks;
  int popupCount = 0;
  TPoint lastPopupAt;
  // What each opening showed, taken as the menu opens (after OnPopup, before any pick): the
  // captions of the visible top-level items in order, a checked one after "+ ".
  std::vector<std::vector<std::string>> menusShown;
  // Message boxes, in order. `whileMessageOpen` runs while each box waits (may be empty).
  std::vector<RecordedMessage> messages;
  std::function<void()> whileMessageOpen;
  // Yes/no questions, in order, and their scripted answers; with none queued the answer is No.
  std::vector<RecordedMessage> questions;
  std::deque<bool> confirmAnswers;

  // ----- the platform's answers -----
  int screenWidth = 1024;
  int screenHeight = 768;
  TPoint cursor{100, 100};
  // Tray icons refused from this count on (-1: never): 2 means the third icon shown is refused.
  int trayRefuseFrom = -1;
  int trayShown = 0;
  int activations = 0;  // ActivateApplication calls
  // What a window manager would do, in order: "front <Caption>" for each form raised, "popup"
  // for each menu opened. Raising a form gives it the focus, as activating a window does.
  std::vector<std::string> screenLog;
  TForm* focusedForm = nullptr;  // the form with the keyboard focus; nullptr: another program's
  // The user gives the focus to `form`'s window, or (nullptr) to another program's window.
  void FocusForm(TForm* form);
  bool quitRequested = false;

  // The remote control's peer: `remote` is the component (nullptr before one is made or with
  // `remoteAvailable` false, as on a desktop without a session bus); every change it announced,
  // in order. Tests send commands through remote->Command, as a desktop client would.
  struct RemoteChange {
    TRemoteState before;
    TRemoteState now;
    std::int64_t at;  // the virtual clock when it was announced
  };
  bool remoteAvailable = true;
  TRemoteControl* remote = nullptr;
  std::vector<RemoteChange> remoteChanges;

  FakeMediaLibrary media;
  // The engine of the most recent TMediaPlayer (every player made through this backend).
  FakeMediaEngine* lastEngine = nullptr;

  // ----- IBackend -----
  std::unique_ptr<ITimerPeer> CreateTimer(TTimer& timer) override;
  std::unique_ptr<IFormPeer> CreateForm(TForm& form) override;
  std::unique_ptr<ITrayIconPeer> CreateTrayIcon(TTrayIcon& icon) override;
  std::unique_ptr<IMediaEngine> CreateMediaEngine() override;
  std::unique_ptr<IRemotePeer> CreateRemoteControl(TRemoteControl& remote) override;
  TMenuItem* ShowPopupMenu(TPopupMenu& menu, int x, int y) override;
  bool ExecuteFileDialog(TOpenDialog& dialog) override;
  void MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  int ScreenWidth() override { return screenWidth; }
  int ScreenHeight() override { return screenHeight; }
  TPoint CursorPos() override { return cursor; }
  void ActivateApplication() override { ++activations; }
  void RunLoop() override;  // returns at once: tests drive events themselves
  void Quit() override { quitRequested = true; }

  // Internal bookkeeping, used by the peers.
  struct TimerSlot {
    TTimer* timer;
    bool armed;
    unsigned interval;
    std::int64_t due;
  };
  std::vector<TimerSlot*> timers;
  std::vector<FakeMediaEngine*> engines;

 private:
  std::int64_t now_ = 0;
};

class FakeMediaEngine : public IMediaEngine {
 public:
  explicit FakeMediaEngine(FakeBackend& backend);
  ~FakeMediaEngine() override;
  void Open(const std::string& path, std::uintptr_t window) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  bool HasVideo() const override;
  TMPModes Mode() const override { return mode_; }
  void Play() override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void Seek(std::int64_t ms) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Length() const override { return length_; }
  void SetWindow(std::uintptr_t window) override;
  void SetRenderRect(int left, int top, int width, int height) override;
  void AdvanceBy(std::int64_t ms);

  // What a test inspects.
  std::string path;
  std::uintptr_t window() const { return window_; }
  int openCount = 0;
  int windowChanges = 0;
  bool stuck = false;  // the open medium answers no call any more
  int givenUp = 0;     // calls that did not answer in time
  TRect renderRect;

 private:
  // True when the open medium does not answer: it is then given up, as at a deadline.
  bool GivesUp();
  FakeBackend& backend_;
  bool open_ = false;
  TMPModes mode_ = TMPModes::mpNotReady;
  std::int64_t position_ = 0;
  std::int64_t length_ = 0;
  std::uintptr_t window_ = 0;
};

}  // namespace brellow::plat::fake
