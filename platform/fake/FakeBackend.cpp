/*
 * Implements the test backend. Peers add themselves to the backend's public lists (timers,
 * engines, remote, focusedForm) when they are made and take themselves out when they are
 * destroyed, so the backend reaches them without owning them. Advance walks the virtual clock from
 * one due timer to the next, and moves the playing engines forward by each step before the tick.
 * Dialogs, menus and confirmations pop scripted answers from their queues and record what was
 * shown. FakeMediaEngine stands in for an engine whose medium may hang, and GivesUp resets it as
 * if the deadline had passed.
 */
#include "platform/fake/FakeBackend.h"

#include <algorithm>

#include "core/MediaKinds.h"

namespace brellow::plat::fake {

namespace {

class FakeTimerPeer : public ITimerPeer {
 public:
  FakeTimerPeer(FakeBackend& backend, TTimer& timer)
      : backend_(backend), slot_{&timer, false, 0, 0} {
    // The slot lives inside this peer, and its address stays in the backend's list until the
    // destructor removes it, so Advance only sees timers whose peers still exist.
    backend_.timers.push_back(&slot_);
  }
  ~FakeTimerPeer() override {
    auto& v = backend_.timers;
    v.erase(std::remove(v.begin(), v.end(), &slot_), v.end());
  }
  void Update(bool enabled, unsigned interval) override {
    // A zero interval leaves the slot disarmed; armed, it would be due again at the same instant
    // and Advance would never finish. The due time counts from the update: at Now 1200, an
    // interval of 50 gives due 1250.
    slot_.armed = enabled && interval > 0;
    slot_.interval = interval;
    slot_.due = backend_.Now() + interval;
  }

 private:
  FakeBackend& backend_;
  FakeBackend::TimerSlot slot_;
};

// Controls have nothing to show here; a panel's window is its form's.
class FakeControlPeer : public IControlPeer {
 public:
  void Update() override {}
};

class FakePanelPeer : public IPanelPeer {
 public:
  explicit FakePanelPeer(std::uintptr_t handle) : handle_(handle) {}
  void Update() override {}
  std::uintptr_t NativeHandle() override { return handle_; }

 private:
  std::uintptr_t handle_;
};

class FakeFormPeer : public IFormPeer {
 public:
  FakeFormPeer(FakeBackend& backend, TForm& form, std::uintptr_t handle)
      : backend_(backend), form_(form), handle_(handle) {}
  ~FakeFormPeer() override {
    // Clearing the focus here keeps the backend from pointing at a form whose peer is gone.
    if (backend_.focusedForm == &form_) backend_.focusedForm = nullptr;
  }
  void SetGeometry(int, int, int, int) override {}
  void SetVisible(bool visible) override {
    if (!visible && backend_.focusedForm == &form_) backend_.focusedForm = nullptr;
  }
  void BringToFront() override {
    backend_.screenLog.push_back("front " + form_.Caption);
    backend_.FocusForm(&form_);
  }
  std::unique_ptr<IControlPeer> CreateImage(TImage&) override {
    return std::make_unique<FakeControlPeer>();
  }
  std::unique_ptr<IControlPeer> CreateButton(TSpeedButton&) override {
    return std::make_unique<FakeControlPeer>();
  }
  std::unique_ptr<IPanelPeer> CreatePanel(TPanel&) override {
    return std::make_unique<FakePanelPeer>(handle_);
  }

 private:
  FakeBackend& backend_;
  TForm& form_;
  std::uintptr_t handle_;
};

class FakeTrayPeer : public ITrayIconPeer {
 public:
  explicit FakeTrayPeer(FakeBackend& backend) : backend_(backend) {}
  bool Show() override {
    // With trayRefuseFrom 2, the first two calls succeed (trayShown 0, then 1) and the third finds
    // trayShown at 2 and is refused; a refusal is not counted.
    if (backend_.trayRefuseFrom >= 0 && backend_.trayShown >= backend_.trayRefuseFrom) return false;
    ++backend_.trayShown;
    return true;
  }
  void Remove() override {}

 private:
  FakeBackend& backend_;
};

class FakeRemotePeer : public IRemotePeer {
 public:
  FakeRemotePeer(FakeBackend& backend, TRemoteControl& remote) : backend_(backend) {
    backend_.remote = &remote;
  }
  ~FakeRemotePeer() override { backend_.remote = nullptr; }
  void Changed(const TRemoteState& before, const TRemoteState& now) override {
    backend_.remoteChanges.push_back({before, now, backend_.Now()});
  }

 private:
  FakeBackend& backend_;
};

}  // namespace

FakeBackend::FakeBackend() = default;
FakeBackend::~FakeBackend() = default;

void FakeBackend::Advance(std::int64_t ms) {
  // Each pass picks the armed slot due earliest within the target, and ties go to the first in the
  // list. From 0 with a 50 ms timer, Advance(120) ticks at 50 and 100, then moves the engines the
  // last 20 ms.
  const std::int64_t target = now_ + ms;
  for (;;) {
    TimerSlot* next = nullptr;
    for (TimerSlot* slot : timers) {
      if (slot->armed && slot->due <= target && (!next || slot->due < next->due)) next = slot;
    }
    if (!next) break;
    // Engines move before the tick, so the handler reads the position the medium has at the tick's
    // time.
    const std::int64_t step = next->due - now_;
    for (FakeMediaEngine* e : engines) e->AdvanceBy(step);
    now_ = next->due;
    next->due = now_ + next->interval;  // re-armed before the handler, which may change it
    next->timer->Tick();
  }
  for (FakeMediaEngine* e : engines) e->AdvanceBy(target - now_);
  now_ = target;
}

std::unique_ptr<ITimerPeer> FakeBackend::CreateTimer(TTimer& timer) {
  return std::make_unique<FakeTimerPeer>(*this, timer);
}

std::unique_ptr<IFormPeer> FakeBackend::CreateForm(TForm& form) {
  // The counter is shared by every FakeBackend in the process, so a form's handle depends on how
  // many forms were made before it.
  static std::uintptr_t nextHandle = 0x1000;
  return std::make_unique<FakeFormPeer>(*this, form, nextHandle++);
}

void FakeBackend::FocusForm(TForm* form) {
  focusedForm = form;
  if (form) form->Focused();
}

std::unique_ptr<ITrayIconPeer> FakeBackend::CreateTrayIcon(TTrayIcon&) {
  return std::make_unique<FakeTrayPeer>(*this);
}

std::unique_ptr<IMediaEngine> FakeBackend::CreateMediaEngine() {
  auto engine = std::make_unique<FakeMediaEngine>(*this);
  lastEngine = engine.get();
  return engine;
}

std::unique_ptr<IRemotePeer> FakeBackend::CreateRemoteControl(TRemoteControl& control) {
  // nullptr leaves the control without a peer, so its Refresh reads nothing and its watch stays
  // off.
  if (!remoteAvailable) return nullptr;
  return std::make_unique<FakeRemotePeer>(*this, control);
}

TMenuItem* FakeBackend::ShowPopupMenu(TPopupMenu& menu, int x, int y) {
  ++popupCount;
  screenLog.push_back("popup");
  lastPopupAt = TPoint{x, y};
  std::vector<std::string> shown;
  for (const TMenuItem* item : menu.Items) {
    if (item->Visible) shown.push_back((item->Checked ? "+ " : "") + item->Caption);
  }
  menusShown.push_back(std::move(shown));
  if (menuPicks.empty()) return nullptr;
  auto pick = std::move(menuPicks.front());
  menuPicks.pop_front();
  // A queued empty function counts as a pick of nothing and still uses up its turn.
  return pick ? pick(menu) : nullptr;
}

bool FakeBackend::ExecuteFileDialog(TOpenDialog& dialog) {
  dialogsShown.push_back(&dialog);
  // With no answer queued the dialog counts as cancelled, but it is still recorded in
  // dialogsShown.
  if (dialogAnswers.empty()) return false;
  DialogAnswer answer = std::move(dialogAnswers.front());
  dialogAnswers.pop_front();
  // A real modal dialog keeps dispatching timer ticks and tray events while it waits.
  if (answer.whileOpen) answer.whileOpen();
  if (!answer.confirm) return false;
  dialog.FileName = answer.path;
  return true;
}

void FakeBackend::MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon) {
  messages.push_back(RecordedMessage{caption, text, icon});
  if (whileMessageOpen) {
    auto run = whileMessageOpen;  // a box opened from inside must not re-run it endlessly
    whileMessageOpen = nullptr;
    run();
  }
}

bool FakeBackend::Confirm(const std::string& caption, const std::string& text) {
  questions.push_back(RecordedMessage{caption, text, TMsgIcon::None});
  if (confirmAnswers.empty()) return false;
  const bool yes = confirmAnswers.front();
  confirmAnswers.pop_front();
  return yes;
}

void FakeBackend::RunLoop() {}

// ----- FakeMediaEngine -----------------------------------------------------------------------
FakeMediaEngine::FakeMediaEngine(FakeBackend& backend) : backend_(backend) {
  backend_.engines.push_back(this);
}

FakeMediaEngine::~FakeMediaEngine() {
  auto& v = backend_.engines;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  if (backend_.lastEngine == this) backend_.lastEngine = nullptr;
}

bool FakeMediaEngine::GivesUp() {
  // Only an open, stuck medium gives up, and only once: stuck is cleared, so the next Open starts
  // afresh.
  if (!open_ || !stuck) return false;
  ++givenUp;
  stuck = false;
  open_ = false;
  mode_ = TMPModes::mpNotReady;
  position_ = 0;
  length_ = 0;
  window_ = 0;
  return true;
}

void FakeMediaEngine::Open(const std::string& file, std::uintptr_t window) {
  // Closing first means a stuck medium is given up quietly before the new path is tried; the open
  // count and the path change even when the open then fails.
  Close();
  ++openCount;
  path = file;
  if (backend_.media.hangingOpens.count(file) != 0) {
    // A hanging open counts as a give-up and raises the engine's timeout error, leaving nothing
    // open.
    ++givenUp;
    throw EMCIDeviceError(UnknownErrorMessage);
  }
  auto failure = backend_.media.failures.find(file);
  if (failure != backend_.media.failures.end()) throw EMCIDeviceError(failure->second);
  auto length = backend_.media.lengths.find(file);
  // A path missing from lengths takes defaultLength, which is 5000 ms unless a test changes it.
  length_ = length != backend_.media.lengths.end() ? length->second : backend_.media.defaultLength;
  position_ = 0;
  window_ = window;
  mode_ = TMPModes::mpStopped;
  open_ = true;
}

void FakeMediaEngine::Close() {
  if (GivesUp()) return;  // quietly: a close reports nothing
  open_ = false;
  mode_ = TMPModes::mpNotReady;
  position_ = 0;
  length_ = 0;
  window_ = 0;
}

// The fake device shows pictures for exactly the kinds the program counts as video.
bool FakeMediaEngine::HasVideo() const {
  return open_ && IsVideoFile(path);
}

void FakeMediaEngine::Play() {
  // A give-up raises the error a command past its deadline would.
  if (GivesUp()) throw EMCIDeviceError(UnknownErrorMessage);
  if (open_) mode_ = TMPModes::mpPlaying;
}

void FakeMediaEngine::Pause() {
  if (GivesUp()) throw EMCIDeviceError(UnknownErrorMessage);
  if (mode_ == TMPModes::mpPlaying) mode_ = TMPModes::mpPaused;
}

void FakeMediaEngine::Resume() {
  if (GivesUp()) throw EMCIDeviceError(UnknownErrorMessage);
  if (mode_ == TMPModes::mpPaused) mode_ = TMPModes::mpPlaying;
}

void FakeMediaEngine::Stop() {
  if (GivesUp()) throw EMCIDeviceError(UnknownErrorMessage);
  if (open_) mode_ = TMPModes::mpStopped;
}

void FakeMediaEngine::Seek(std::int64_t ms) {
  if (GivesUp()) throw EMCIDeviceError(UnknownErrorMessage);
  position_ = ms;
}

void FakeMediaEngine::SetWindow(std::uintptr_t window) {
  if (GivesUp()) return;
  window_ = window;
  ++windowChanges;
}

void FakeMediaEngine::SetRenderRect(int left, int top, int width, int height) {
  if (GivesUp()) return;
  renderRect = TRect{left, top, width, height};
}

void FakeMediaEngine::AdvanceBy(std::int64_t ms) {
  // With length 5000 and position 4980, AdvanceBy(50) clamps the position to 5000 and the mode
  // falls to stopped, the end a real medium reaches.
  if (mode_ != TMPModes::mpPlaying || ms <= 0 || stuck) return;  // a stuck medium stands still
  position_ = std::min(length_, position_ + ms);
  if (position_ == length_) mode_ = TMPModes::mpStopped;  // played to its end
}

}  // namespace brellow::plat::fake
