#pragma once
// Our stand-in for the windowing platform: components as plain C++ objects that hold the
// properties and events the program relies on. A backend (Qt or Win32 for the program, a fake
// for tests) realises them through the peers (Peers.h) its factories make (Backend.h). A form is
// made with the program (Program.h); every other component takes its owner, and reaches the
// program and its backend through it. Nothing here includes a toolkit.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Program.h"
#include "platform/Types.h"

namespace brellow::plat {

class TComponent : public TObject {
 public:
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  std::string Name;
  int Tag = 0;
  // The component that owns this one; nullptr for a form and the remote control, which the
  // program owns.
  TComponent* Owner() const { return owner_; }
  // The program the component belongs to, handed down from its owner.
  IProgram& Program() const { return program_; }

 protected:
  // A component the program owns (a form, the remote control): it is given the program itself.
  explicit TComponent(IProgram& program) : program_(program) {}
  // A component of `owner`: it belongs to its owner's program.
  TComponent(TComponent& owner, IProgram& program) : owner_(&owner), program_(program) {}

 private:
  TComponent* owner_ = nullptr;
  IProgram& program_;
};

// The base of the components an owner holds (all but the form and the remote control).
class TOwnedComponent : public TComponent {
 public:
  explicit TOwnedComponent(TComponent& owner) : TComponent(owner, owner.Program()) {}
};

class TImageList : public TOwnedComponent {
 public:
  using TOwnedComponent::TOwnedComponent;
  int Width = 16;
  int Height = 16;
  std::vector<TBitmap> Images;
  // The same pictures drawn again at other sizes, for hosts that show them larger:
  // OtherSizes[i] belongs to Images[i] (each its own drawing, not a scaled copy). May be shorter
  // than Images, or empty.
  std::vector<std::vector<TBitmap>> OtherSizes;
};

// Picture `index` of the list at every size it has, Images[index] first; empty when there is no
// such picture.
std::vector<const TBitmap*> AllSizes(const TImageList& list, int index);

// ---------------------------------------------------------------------------------------------
// Timer. Enabling a timer that is already enabled does not restart its interval; disabling and
// enabling again does.
class ITimerPeer;
class TTimer : public TOwnedComponent {
 public:
  explicit TTimer(TComponent& owner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  void SetInterval(unsigned ms);
  TNotifyEvent OnTimer;
  // Called by the backend when the interval has elapsed; runs OnTimer under the application's
  // exception display.
  void Tick();

 private:
  std::unique_ptr<ITimerPeer> peer_;
  bool enabled_ = true;
  unsigned interval_ = 1000;
};

// ---------------------------------------------------------------------------------------------
// Forms and controls. Geometry lives here; the peers follow it.
class TForm;
class IFormPeer;
class IControlPeer;
class IPanelPeer;
// A control of a form. Every kind of control names the factory of its form's peer that realises
// it (CreatePeer), so a backend realises each kind, and a kind it does not know cannot compile.
class TControl : public TOwnedComponent {
 public:
  explicit TControl(TForm& parent);
  ~TControl() override;
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Visible() const { return visible_; }
  void SetBounds(int left, int top, int width, int height);
  void SetVisible(bool value);
  TForm& Parent() const { return parent_; }

 protected:
  // Tells the peer to show the control's model again; before the form has a peer, nothing.
  void Changed();
  // Makes the peer through the form's peer, once the form has one (a control made after its
  // form's window gets it on its first change).
  void Realise(IFormPeer& form);

 private:
  friend class TForm;
  virtual std::unique_ptr<IControlPeer> CreatePeer(IFormPeer& form) = 0;
  TForm& parent_;
  std::unique_ptr<IControlPeer> peer_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
};

// A picture control; its mouse events are in its own (the window's client) coordinates. While a
// button is held after a press on it, it keeps receiving moves and the release (mouse capture).
class TImage : public TControl {
 public:
  using TControl::TControl;
  void SetPicture(TBitmap picture);  // AutoSize: the control takes the picture's size
  const TBitmap& Picture() const { return picture_; }
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

 private:
  std::unique_ptr<IControlPeer> CreatePeer(IFormPeer& form) override;
  TBitmap picture_;
};

// A flat, transparent button: only its caption shows, with a thin frame while hovered or pressed.
// Never takes the keyboard focus.
class TSpeedButton : public TControl {
 public:
  using TControl::TControl;
  std::string Caption;
  std::uint32_t FontColor = 0xFF000000;  // 0xAARRGGBB
  TNotifyEvent OnClick;

 private:
  std::unique_ptr<IControlPeer> CreatePeer(IFormPeer& form) override;
};

// A plain surface filling its form (alClient), no bevel, the form's colour. Serves as the media
// player's display: Handle() is its native window.
class TPanel : public TControl {
 public:
  using TControl::TControl;
  ~TPanel() override;
  TMouseEvent OnMouseDown;
  std::uintptr_t Handle();  // native window id; creates the form's window if needed
  // Run when the panel goes away, so whoever draws into it can let go first.
  std::function<void()> OnDestroyHandle;

 private:
  std::unique_ptr<IControlPeer> CreatePeer(IFormPeer& form) override;
  IPanelPeer* panelPeer_ = nullptr;  // the control's peer, as the panel's kind of peer
};

enum class TPosition { poDesigned, poScreenCenter };
enum class TWindowState { wsNormal, wsMaximized };

// A borderless window. The first Show places a poScreenCenter form at
// ((screen - size) / 2), each raised to 0; later shows keep its position. A wsMaximized form
// covers the screen whenever it is shown.
class TForm : public TComponent {
 public:
  explicit TForm(IProgram& program);
  ~TForm() override;
  std::string Caption;
  TPosition Position = TPosition::poDesigned;
  TWindowState WindowState = TWindowState::wsNormal;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int value);
  void SetTop(int value);
  void SetClientSize(int width, int height);
  bool Visible() const { return visible_; }
  void Show();  // make visible and bring to the front
  void Hide();
  void BringToFront();  // raise and activate (no-op while hidden)
  // Called by the backend when the form's window receives the keyboard focus.
  void Focused();

  const std::vector<TControl*>& Controls() const { return controls_; }
  IFormPeer& Peer();  // created on first use, after the constructor has added the controls

 private:
  friend class TControl;
  void AddControl(TControl* c);
  void RemoveControl(TControl* c);
  std::unique_ptr<IFormPeer> peer_;
  std::vector<TControl*> controls_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = false;
  bool everShown_ = false;
};

// ---------------------------------------------------------------------------------------------
// Menus: data only. The backend builds the real menu from these items each time it opens, after
// OnPopup ran.
class TMenuItem : public TOwnedComponent {
 public:
  using TOwnedComponent::TOwnedComponent;
  std::string Caption;  // "-" is a separator
  int ImageIndex = -1;
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
  // The item carries a check mark at times (Shuffle, the songs). Menus drawn by another program
  // from a description of the items keep the check box's place on it while it is unchecked.
  bool Checkable = false;
  TNotifyEvent OnClick;
  std::vector<TMenuItem*> Items;  // sub-items (not owned)
  bool IsSeparator() const { return Caption == "-"; }
  // Runs OnClick with this item as Sender, under the application's exception display.
  void Click();
};

class TPopupMenu : public TOwnedComponent {
 public:
  using TOwnedComponent::TOwnedComponent;
  TImageList* Images = nullptr;
  TNotifyEvent OnPopup;
  // Sets the items' data as OnPopup would for the state of this moment, and changes nothing
  // else: OnPopup may also move the program's own fields, which only an opening may do. Unset
  // when OnPopup does nothing but set the items.
  TNotifyEvent OnPreview;
  std::vector<TMenuItem*> Items;  // top level (not owned)
  // Runs OnPopup, then shows the menu at the screen point (modal); a picked item's Click runs
  // after the menu has closed. Closing without a pick does nothing.
  void Popup(int X, int Y);
  // Runs `read` on the items as the menu would show if it opened now, for a description of the
  // menu kept current between openings (another program may draw it). OnPreview sets the items
  // first, and afterwards every item gets back the data it had: the items stay as the last
  // opening left them, and nothing of the program changes. Without OnPreview, `read` sees the
  // items as they are. False, and `read` not run, when OnPreview raised an exception.
  bool Preview(const std::function<void()>& read);
};

// ---------------------------------------------------------------------------------------------
// Tray icon: one notification-area icon.
class ETrayIconError : public std::runtime_error {
 public:
  ETrayIconError() : std::runtime_error("Cannot Create System Shell Notification Icon") {}
};

class ITrayIconPeer;
class TTrayIcon : public TOwnedComponent {
 public:
  explicit TTrayIcon(TComponent& owner);
  ~TTrayIcon() override;
  std::string Hint;
  // The icon's own short name ("prev"). A host that tells the program's icons apart by an id
  // gets one the backend derives from it and the program's desktop id ("quenloft-prev").
  std::string ShortName;
  TImageList* Icons = nullptr;
  int IconIndex = 0;
  TPopupMenu* PopupMenu = nullptr;
  TNotifyEvent OnRestore;
  bool Visible() const { return visible_; }
  // True puts the icon into the notification area; raises ETrayIconError when it is refused.
  void SetVisible(bool value);
  // Called by the backend. Left release: the restore action, then OnRestore. Right release: the
  // cursor is read, the program's window that had the focus last comes forward, then the menu
  // opens at the cursor. Both run under the application's exception display.
  void LeftButtonReleased();
  void RightButtonReleased();

 private:
  std::unique_ptr<ITrayIconPeer> peer_;
  bool visible_ = false;
};

// ---------------------------------------------------------------------------------------------
// File dialogs: modal, they keep the event loop running while open.
class TOpenDialog : public TOwnedComponent {
 public:
  using TOwnedComponent::TOwnedComponent;
  enum Option : unsigned {
    ofHideReadOnly = 1,
    ofPathMustExist = 2,
    ofFileMustExist = 4,
    ofEnableSizing = 8,
    ofOverwritePrompt = 16,
  };
  std::string Filter;    // "description|patterns|description|patterns..."
  int FilterIndex = 1;   // 1-based; the dialog offers the entry chosen last
  std::string FileName;  // the full path chosen last
  unsigned Options = ofHideReadOnly | ofEnableSizing;
  // Shows the dialog; true when the user confirmed a file (FileName and FilterIndex then set).
  bool Execute();
  virtual bool IsSaveDialog() const { return false; }
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  bool IsSaveDialog() const override { return true; }
};

}  // namespace brellow::plat
