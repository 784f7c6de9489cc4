/*
 * Gives the platform components their behaviour on top of the backend's peers. Each component
 * keeps its own state (geometry, flags, items) and pushes it to a peer, which it makes through
 * Program().Backend() or, for a control, through its form's peer. A form makes its peer lazily in
 * Peer() and then realises every control it has registered; a control changed before that only
 * updates its fields. Event handlers go through Program().Dispatch rather than being called
 * directly, and the popup menu can snapshot and restore its items around a preview.
 */
#include "platform/Components.h"

#include <algorithm>

#include "platform/Backend.h"

namespace brellow::plat {

// ----- TImageList ----------------------------------------------------------------------------
std::vector<const TBitmap*> AllSizes(const TImageList& list, int index) {
  std::vector<const TBitmap*> all;
  // A negative index, or one past the end of Images, gives an empty list; the cast to size_t comes
  // after the negative check, so a negative index never wraps to a huge value.
  if (index < 0 || std::size_t(index) >= list.Images.size()) return all;
  const std::size_t i = std::size_t(index);
  all.push_back(&list.Images[i]);
  // OtherSizes may be shorter than Images: with 3 images and one OtherSizes entry, index 2 yields
  // only &Images[2].
  if (i < list.OtherSizes.size()) {
    for (const TBitmap& b : list.OtherSizes[i]) all.push_back(&b);
  }
  return all;
}

// ----- TTimer --------------------------------------------------------------------------------
TTimer::TTimer(TComponent& owner)
    : TOwnedComponent(owner), peer_(Program().Backend().CreateTimer(*this)) {
  // The peer is told the starting state at once (enabled, 1000 ms), so it matches enabled_ and
  // interval_ before any setter runs.
  peer_->Update(enabled_, interval_);
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;  // enabling an enabled timer must not restart its interval
  enabled_ = value;
  peer_->Update(enabled_, interval_);
}

void TTimer::SetInterval(unsigned ms) {
  // An unchanged interval sends nothing to the peer.
  if (ms == interval_) return;
  interval_ = ms;
  peer_->Update(enabled_, interval_);
}

void TTimer::Tick() {
  // A tick that arrives after the timer was disabled, or with no handler set, is dropped;
  // otherwise the handler is queued through Dispatch with this timer as Sender.
  if (!enabled_ || !OnTimer) return;
  Program().Dispatch([this] { OnTimer(this); });
}

// ----- TControl ------------------------------------------------------------------------------
TControl::TControl(TForm& parent) : TOwnedComponent(parent), parent_(parent) {
  // Registration order is the order Peer() realises the controls in, and so their stacking.
  parent_.AddControl(this);
}

TControl::~TControl() {
  peer_.reset();  // before the form's peer, which made it
  parent_.RemoveControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
}

void TControl::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed();
}

void TControl::Changed() {
  if (peer_) {
    peer_->Update();
  } else if (parent_.peer_) {
    Realise(*parent_.peer_);
  }
}

void TControl::Realise(IFormPeer& form) {
  // Realise does nothing once a peer exists, so both Peer()'s loop and Changed can call it without
  // making a second peer.
  if (peer_) return;
  peer_ = CreatePeer(form);
  peer_->Update();
}

void TImage::SetPicture(TBitmap picture) {
  picture_ = std::move(picture);
  // The position is kept and the size is taken from the picture, then Changed updates or realises
  // the peer.
  SetBounds(Left(), Top(), picture_.Width, picture_.Height);
}

std::unique_ptr<IControlPeer> TImage::CreatePeer(IFormPeer& form) {
  return form.CreateImage(*this);
}

std::unique_ptr<IControlPeer> TSpeedButton::CreatePeer(IFormPeer& form) {
  return form.CreateButton(*this);
}

TPanel::~TPanel() {
  // Runs before TControl's destructor resets the peer, so whoever draws into the panel lets go
  // while its window still exists.
  if (OnDestroyHandle) OnDestroyHandle();
}

std::unique_ptr<IControlPeer> TPanel::CreatePeer(IFormPeer& form) {
  auto peer = form.CreatePanel(*this);
  // Points at the same object peer_ will own, and is valid for as long as peer_ holds it.
  panelPeer_ = peer.get();
  return peer;
}

std::uintptr_t TPanel::Handle() {
  // Parent().Peer() makes the form's window if needed, which realises every registered control;
  // Realise covers a panel added after that window already existed.
  Realise(Parent().Peer());
  return panelPeer_->NativeHandle();
}

// ----- TForm ---------------------------------------------------------------------------------
TForm::TForm(IProgram& program) : TComponent(program) {}

TForm::~TForm() {
  // Controls are members of the derived form and are gone by now, their peers with them.
  peer_.reset();
}

IFormPeer& TForm::Peer() {
  if (!peer_) {
    peer_ = Program().Backend().CreateForm(*this);
    // The stored geometry is applied first, so settings made before the window existed are not
    // lost.
    peer_->SetGeometry(left_, top_, width_, height_);
    // Back to front: later controls were made later and stack above earlier ones.
    for (TControl* c : controls_) c->Realise(*peer_);
  }
  return *peer_;
}

void TForm::SetLeft(int value) {
  left_ = value;
  // Before the form has a peer the value is only stored; Peer() and Show apply it later.
  if (peer_) peer_->SetGeometry(left_, top_, width_, height_);
}

void TForm::SetTop(int value) {
  top_ = value;
  if (peer_) peer_->SetGeometry(left_, top_, width_, height_);
}

void TForm::SetClientSize(int width, int height) {
  width_ = width;
  height_ = height;
  if (peer_) peer_->SetGeometry(left_, top_, width_, height_);
}

void TForm::Show() {
  // A maximized form takes the whole screen on every Show, overwriting the stored position and
  // size.
  if (WindowState == TWindowState::wsMaximized) {
    left_ = 0;
    top_ = 0;
    width_ = Program().Backend().ScreenWidth();
    height_ = Program().Backend().ScreenHeight();
  } else if (!everShown_ && Position == TPosition::poScreenCenter) {
    // Example: a 1920-wide screen and an 800-wide form give left 560; a 2000-wide form gives (1920
    // - 2000) / 2 = -40, raised to 0.
    left_ = std::max(0, (Program().Backend().ScreenWidth() - width_) / 2);
    top_ = std::max(0, (Program().Backend().ScreenHeight() - height_) / 2);
  }
  everShown_ = true;
  visible_ = true;
  IFormPeer& peer = Peer();
  // The geometry is sent even when Peer() already existed, because that peer has not seen the
  // placement just computed.
  peer.SetGeometry(left_, top_, width_, height_);
  peer.SetVisible(true);
  peer.BringToFront();
}

void TForm::Hide() {
  // Hiding a form that is already hidden does nothing.
  if (!visible_) return;
  visible_ = false;
  if (peer_) peer_->SetVisible(false);
}

void TForm::BringToFront() {
  if (visible_ && peer_) peer_->BringToFront();
}

void TForm::Focused() {
  Program().NoteFocused(this);
}

void TForm::AddControl(TControl* c) {
  controls_.push_back(c);
}

void TForm::RemoveControl(TControl* c) {
  // Erase–remove drops every occurrence of c from the list.
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

// ----- Menus ---------------------------------------------------------------------------------
void TMenuItem::Click() {
  if (!OnClick) return;
  Program().Dispatch([this] { OnClick(this); });
}

void TPopupMenu::Popup(int X, int Y) {
  // OnPopup runs first, so the items it sets are what the backend builds the menu from.
  if (OnPopup) OnPopup(this);
  TMenuItem* picked = Program().Backend().ShowPopupMenu(*this, X, Y);
  // A null result means the menu closed without a pick; Click then queues the item's OnClick
  // through Dispatch.
  if (picked) picked->Click();
}

namespace {

// What OnPreview may set on an item, kept to be given back.
struct TItemData {
  TMenuItem* item;
  std::string Caption;
  int ImageIndex;
  bool Enabled, Visible, Checked, Checkable;
  std::vector<TMenuItem*> Items;
};

void Keep(const std::vector<TMenuItem*>& items, std::vector<TItemData>& kept) {
  for (TMenuItem* item : items) {
    // Null entries are skipped, and the walk recurses into sub-items, so every item reachable now
    // is kept once for each place it appears.
    if (!item) continue;
    kept.push_back({item, item->Caption, item->ImageIndex, item->Enabled, item->Visible,
                    item->Checked, item->Checkable, item->Items});
    Keep(item->Items, kept);
  }
}

}  // namespace

bool TPopupMenu::Preview(const std::function<void()>& read) {
  if (!OnPreview) {
    read();
    return true;
  }
  std::vector<TItemData> kept;
  Keep(Items, kept);
  // The top-level list is copied, so items OnPreview adds or removes at the top are undone too.
  const std::vector<TMenuItem*> top = Items;
  const auto giveBack = [&] {
    Items = top;
    for (TItemData& d : kept) {
      // Moving out of the kept data is sound because giveBack runs exactly once, on whichever of
      // the three paths is taken.
      d.item->Caption = std::move(d.Caption);
      d.item->ImageIndex = d.ImageIndex;
      d.item->Enabled = d.Enabled;
      d.item->Visible = d.Visible;
      d.item->Checked = d.Checked;
      d.item->Checkable = d.Checkable;
      d.item->Items = std::move(d.Items);
    }
  };
  try {
    OnPreview(this);
  } catch (...) {
    giveBack();
    return false;
  }
  try {
    read();
  } catch (...) {
    // An exception from read reaches the caller, but only after the items are restored.
    giveBack();
    throw;
  }
  giveBack();
  return true;
}

// ----- TTrayIcon -----------------------------------------------------------------------------
TTrayIcon::TTrayIcon(TComponent& owner)
    : TOwnedComponent(owner), peer_(Program().Backend().CreateTrayIcon(*this)) {}

TTrayIcon::~TTrayIcon() {
  // Only an icon that is shown is removed from the notification area.
  if (visible_) peer_->Remove();
}

void TTrayIcon::SetVisible(bool value) {
  if (value == visible_) return;
  if (value) {
    // visible_ changes only after the peer call, so a refused Show throws with the icon still
    // recorded as hidden.
    if (!peer_->Show()) throw ETrayIconError();
  } else {
    peer_->Remove();
  }
  visible_ = value;
}

void TTrayIcon::LeftButtonReleased() {
  Program().Dispatch([this] {
    Program().Restore();
    if (OnRestore) OnRestore(this);
  });
}

void TTrayIcon::RightButtonReleased() {
  Program().Dispatch([this] {
    // The cursor is read before the focused window comes forward, and that point is where the menu
    // opens.
    TPoint at = Program().Backend().CursorPos();
    Program().BringLastFocusedForward();
    if (PopupMenu) PopupMenu->Popup(at.X, at.Y);
  });
}

// ----- Dialogs -------------------------------------------------------------------------------
bool TOpenDialog::Execute() {
  return Program().Backend().ExecuteFileDialog(*this);
}

}  // namespace brellow::plat
