#pragma once
// Our stand-in for the windowing platform: components as plain C++ objects that hold the
// properties and events the program relies on. A backend (Qt for the program, a fake for tests)
// realises them through the peer interfaces in Backend.h. Nothing here includes Qt.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace brellow::plat {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// Modifier keys held during a mouse event (bit set).
enum TShiftFlag : unsigned {
  ssShift = 1,
  ssCtrl = 2,
  ssAlt = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32
};
using TShiftState = unsigned;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

struct TPoint {
  int X = 0;
  int Y = 0;
};
struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// A picture: Width x Height pixels, 0xAARRGGBB, alpha 0 = transparent.
struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  TBitmap() = default;
  TBitmap(int w, int h, std::uint32_t fill = 0)
      : Width(w), Height(h), Pixels(std::size_t(w) * std::size_t(h), fill) {}
  std::uint32_t& At(int x, int y) {
    return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)];
  }
  std::uint32_t At(int x, int y) const {
    return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)];
  }
};

class TComponent : public TObject {
 public:
  std::string Name;
  int Tag = 0;
};

class TImageList : public TComponent {
 public:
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
class TTimer : public TComponent {
 public:
  TTimer();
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
class TControl : public TComponent {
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
  TForm();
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
class TMenuItem : public TComponent {
 public:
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

class TPopupMenu : public TComponent {
 public:
  TImageList* Images = nullptr;
  TNotifyEvent OnPopup;
  std::vector<TMenuItem*> Items;  // top level (not owned)
  // Runs OnPopup, then shows the menu at the screen point (modal); a picked item's Click runs
  // after the menu has closed. Closing without a pick does nothing.
  void Popup(int X, int Y);
};

// ---------------------------------------------------------------------------------------------
// Tray icon: one notification-area icon.
class ETrayIconError : public std::runtime_error {
 public:
  ETrayIconError() : std::runtime_error("Cannot Create System Shell Notification Icon") {}
};

class ITrayIconPeer;
class TTrayIcon : public TComponent {
 public:
  TTrayIcon();
  ~TTrayIcon() override;
  std::string Hint;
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
class TOpenDialog : public TComponent {
 public:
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
  bool IsSaveDialog() const override { return true; }
};

}  // namespace brellow::plat
