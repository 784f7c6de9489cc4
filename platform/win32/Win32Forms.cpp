// Forms: a borderless popup window per form, owned by the application's window, with a child
// window per control (picture, flat button, panel), painted from the components' pixels.
#include <algorithm>

#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {
namespace {

// The kinds of window here; their classes carry the program's name before them
// (Win32Backend::ClassName).
constexpr wchar_t FormKind[] = L"Form";
constexpr wchar_t ImageKind[] = L"Image";
constexpr wchar_t ButtonKind[] = L"Button";
constexpr wchar_t PanelKind[] = L"Panel";

plat::TShiftState ShiftOf(WPARAM keys) {
  plat::TShiftState s = 0;
  if (keys & MK_SHIFT) s |= plat::ssShift;
  if (keys & MK_CONTROL) s |= plat::ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= plat::ssAlt;
  if (keys & MK_LBUTTON) s |= plat::ssLeft;
  if (keys & MK_RBUTTON) s |= plat::ssRight;
  if (keys & MK_MBUTTON) s |= plat::ssMiddle;
  return s;
}

bool ButtonDown(UINT msg, plat::TMouseButton& button) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      button = plat::TMouseButton::mbLeft;
      return true;
    case WM_RBUTTONDOWN:
      button = plat::TMouseButton::mbRight;
      return true;
    case WM_MBUTTONDOWN:
      button = plat::TMouseButton::mbMiddle;
      return true;
    default:
      return false;
  }
}

bool ButtonUp(UINT msg, plat::TMouseButton& button) {
  switch (msg) {
    case WM_LBUTTONUP:
      button = plat::TMouseButton::mbLeft;
      return true;
    case WM_RBUTTONUP:
      button = plat::TMouseButton::mbRight;
      return true;
    case WM_MBUTTONUP:
      button = plat::TMouseButton::mbMiddle;
      return true;
    default:
      return false;
  }
}

// Draws `bitmap` (opaque pixels) into `dc` with its top-left corner at native (x, y), scaled
// from the components' pixels to the screen's.
void PaintBitmap(HDC dc, const Win32Backend& backend, const plat::TBitmap& bitmap, int x, int y) {
  if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
      bitmap.Pixels.size() < std::size_t(bitmap.Width) * std::size_t(bitmap.Height)) {
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bitmap.Width;
  info.bmiHeader.biHeight = -bitmap.Height;  // top-down, as the pixels are stored
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // 0xAARRGGBB in memory is B, G, R, A: a 32-bit DIB's order
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, x, y, backend.ToNative(bitmap.Width), backend.ToNative(bitmap.Height), 0, 0,
                bitmap.Width, bitmap.Height, bitmap.Pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

COLORREF ColorOf(std::uint32_t argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

}  // namespace

// ----- a form's window ---------------------------------------------------------------------------
FormPeer::FormPeer(Win32Backend& backend, plat::TForm& form) : backend_(backend), form_(form) {
  // Made at the form's size already, so that the native window has it from its first moment.
  const int left = backend.ToNative(form.Left());
  const int top = backend.ToNative(form.Top());
  const RECT bounds{left, top, left + backend.ToNative(form.Width()),
                    top + backend.ToNative(form.Height())};
  Create(0, backend.ClassName(FormKind).c_str(), Widen(form.Caption).c_str(),
         WS_POPUP | WS_CLIPCHILDREN, bounds, backend.AppWindow(), backend.Instance());
  backend_.AddForm(this);
}

FormPeer::~FormPeer() {
  DropWindow();
  backend_.FormGone(this);
}

void FormPeer::SetGeometry(int left, int top, int width, int height) {
  SetWindowPos(Window(), nullptr, backend_.ToNative(left), backend_.ToNative(top),
               backend_.ToNative(width), backend_.ToNative(height), SWP_NOZORDER | SWP_NOACTIVATE);
  for (plat::IPanelPeer* panel : panels_) panel->Update();
}

void FormPeer::SetVisible(bool visible) {
  if (visible) {
    if (backend_.HoldBackShow(*this)) return;
    // A maximized form covers the screen while shown and nothing goes over it; it lets go of
    // the top when hidden.
    const bool onTop = form_.WindowState == plat::TWindowState::wsMaximized;
    SetWindowPos(Window(), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(Window(), SW_SHOW);
  } else {
    // A showing held back by a minimized start stays held: the restore shows the window.
    ShowWindow(Window(), SW_HIDE);
    if (form_.WindowState == plat::TWindowState::wsMaximized) {
      SetWindowPos(Window(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  backend_.ApplyTaskbarRule();
}

void FormPeer::BringToFront() {
  if (!Visible()) return;
  SetWindowPos(Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(Window());
}

void FormPeer::RemovePanel(plat::IPanelPeer* panel) {
  std::erase(panels_, panel);
}

LRESULT FormPeer::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        backend_.NoteActive(this);
        form_.Focused();
      }
      break;
    case WM_CLOSE:
      if (LaterIfSent(Window(), msg, wParam, lParam)) return 0;
      // A borderless window can still be closed (Alt+F4); the program decides what that means.
      if (plat::IProgram* program = backend_.Program()) {
        program->CloseRequested(form_);
      } else {
        form_.Hide();
      }
      return 0;
    case WM_DPICHANGED:
      // The components keep their size in the primary monitor's pixels: the window keeps its
      // size wherever it is moved.
      return 0;
    default:
      break;
  }
  return Default(msg, wParam, lParam);
}

namespace {

// ----- one control's child window ---------------------------------------------------------------
// The most derived peer makes the window (Make), once it is whole: from then on the window's
// messages reach its OnMessage.
template <class Base = plat::IControlPeer>
class ControlPeer : public Base, public WindowHandler {
 public:
  ControlPeer(FormPeer& form, plat::TControl& control) : form_(form), control_(control) {}
  void Update() override {
    const Win32Backend& b = form_.Backend();
    const RECT r = Bounds();
    SetWindowPos(Window(), nullptr, b.ToNative(r.left), b.ToNative(r.top),
                 b.ToNative(r.right - r.left), b.ToNative(r.bottom - r.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(Window(), control_.Visible() ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(Window(), nullptr, FALSE);
  }

 protected:
  void Make(const wchar_t* kind) {
    Create(0, form_.Backend().ClassName(kind).c_str(), L"", WS_CHILD | WS_CLIPSIBLINGS, RECT{},
           form_.Window(), form_.Backend().Instance());
    // Later controls stack above earlier ones, as they were made.
    SetWindowPos(Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  virtual RECT Bounds() const {
    return {control_.Left(), control_.Top(), control_.Left() + control_.Width(),
            control_.Top() + control_.Height()};
  }
  const Win32Backend& Backend() const { return form_.Backend(); }

  FormPeer& form_;
  plat::TControl& control_;
};

// The point under the cursor in the control's coordinates, from the message's screen position
// and where the model has put the form. During a drag the handler moves the window on every
// move; the model's position is the one the handler reasons with.
POINT ModelPoint(const plat::TControl& control, const Win32Backend& backend) {
  const DWORD at = GetMessagePos();
  const int x = backend.ToLogical(static_cast<short>(LOWORD(at)));
  const int y = backend.ToLogical(static_cast<short>(HIWORD(at)));
  const plat::TForm& form = control.Parent();
  return {x - form.Left() - control.Left(), y - form.Top() - control.Top()};
}

// Hands one press or release to a control's handler, at the point under the cursor. The handler
// is copied: it may destroy its own component.
void ForwardButton(const Win32Backend& backend, plat::TControl& control,
                   const plat::TMouseEvent& handler, plat::TMouseButton button, WPARAM keys) {
  if (!handler) return;
  const POINT at = ModelPoint(control, backend);
  plat::TControl* sender = &control;
  const plat::TShiftState shift = ShiftOf(keys);
  plat::DispatchThrough(backend.Program(), [sender, handler, button, shift, at] {
    handler(sender, button, shift, at.x, at.y);
  });
}

// ----- TImage ------------------------------------------------------------------------------------
class ImagePeer final : public ControlPeer<> {
 public:
  ImagePeer(FormPeer& form, plat::TImage& image) : ControlPeer(form, image) { Make(ImageKind); }

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    auto& image = static_cast<plat::TImage&>(control_);
    plat::TMouseButton button;
    if (msg == WM_PAINT) {
      const PaintScope paint(Window());
      PaintBitmap(paint.Dc(), Backend(), image.Picture(), 0, 0);
      return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;  // the picture covers it
    if (ButtonDown(msg, button)) {
      // The picture keeps the mouse while a button is held, so a fast drag is not lost.
      SetCapture(Window());
      ForwardButton(Backend(), image, image.OnMouseDown, button, wParam);
      return 0;
    }
    if (ButtonUp(msg, button)) {
      if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && GetCapture() == Window())
        ReleaseCapture();
      ForwardButton(Backend(), image, image.OnMouseUp, button, wParam);
      return 0;
    }
    if (msg == WM_MOUSEMOVE) {
      const plat::TMouseMoveEvent handler = image.OnMouseMove;
      if (!handler) return 0;
      plat::TControl* sender = &image;
      const plat::TShiftState shift = ShiftOf(wParam);
      const POINT at = ModelPoint(image, Backend());
      plat::DispatchThrough(Backend().Program(),
                            [sender, handler, shift, at] { handler(sender, shift, at.x, at.y); });
      return 0;
    }
    return Default(msg, wParam, lParam);
  }
};

// ----- TSpeedButton ------------------------------------------------------------------------------
// Flat and transparent: the pictures behind it are drawn again under its caption, a thin frame
// shows while the mouse is over it (raised) or it is held (sunken). Never takes the focus.
class ButtonPeer final : public ControlPeer<> {
 public:
  ButtonPeer(FormPeer& form, plat::TSpeedButton& button) : ControlPeer(form, button) {
    // "MS Sans Serif", 8 points: 11 pixels high at 96 dots per inch.
    font_.Reset(CreateFontW(-form.Backend().ToNative(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif"));
    Make(ButtonKind);
  }

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_MOUSEMOVE:
        MouseMoved(lParam);
        return 0;
      case WM_MOUSELEAVE:
        SetHover(false);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        held_ = true;
        SetCapture(Window());
        InvalidateRect(Window(), nullptr, FALSE);
        return 0;
      case WM_LBUTTONUP:
        Released(lParam);
        return 0;
      case WM_CAPTURECHANGED:
        // Another window took the mouse: the press no longer counts. Capture merely released
        // (as Wine does when the click also activates the window) keeps it.
        if (held_ && lParam != 0 && reinterpret_cast<HWND>(lParam) != Window()) {
          held_ = false;
          InvalidateRect(Window(), nullptr, FALSE);
        }
        return 0;
      case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;  // the form activates; the button itself never takes the focus
      default:
        return Default(msg, wParam, lParam);
    }
  }

 private:
  plat::TSpeedButton& Button() const { return static_cast<plat::TSpeedButton&>(control_); }

  bool Inside(LPARAM lParam) const {
    RECT r;
    GetClientRect(Window(), &r);
    const POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&r, p) != 0;
  }

  void SetHover(bool over) {
    if (over == hover_) return;
    hover_ = over;
    InvalidateRect(Window(), nullptr, FALSE);
  }

  void MouseMoved(LPARAM lParam) {
    if (!hover_) {
      // Told when the mouse leaves, to drop the frame.
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof track;
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = Window();
      TrackMouseEvent(&track);
    }
    SetHover(Inside(lParam));
  }

  void Released(LPARAM lParam) {
    const bool click = held_ && Inside(lParam);
    held_ = false;
    if (GetCapture() == Window()) ReleaseCapture();
    InvalidateRect(Window(), nullptr, FALSE);
    if (!click || !Button().OnClick) return;
    // The last thing done here: the handler may hide or destroy this button's window.
    const plat::TNotifyEvent handler = Button().OnClick;
    plat::TSpeedButton* sender = &Button();
    plat::DispatchThrough(Backend().Program(), [handler, sender] { handler(sender); });
  }

  void Paint() {
    const PaintScope paint(Window());
    RECT r;
    GetClientRect(Window(), &r);
    // Drawn off screen and copied once, so that the caption does not flicker over the picture.
    const OffscreenCanvas canvas(paint.Dc(), r.right, r.bottom);
    if (!canvas.Ready()) return;
    const HDC memory = canvas.Dc();
    FillRect(memory, &r, GetSysColorBrush(COLOR_BTNFACE));
    PaintBehind(memory);
    if (held_ || hover_) {
      const bool sunken = held_ && hover_;
      DrawEdge(memory, &r, sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, ColorOf(Button().FontColor));
    {
      const Selection font(memory, font_.Get());
      RECT text = r;
      if (held_ && hover_) OffsetRect(&text, 1, 1);
      const std::wstring caption = Widen(Button().Caption);
      DrawTextW(memory, caption.c_str(), static_cast<int>(caption.size()), &text,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    BitBlt(paint.Dc(), 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY);
  }

  // What the form shows behind the button: its pictures, back to front.
  void PaintBehind(HDC dc) const {
    const Win32Backend& b = Backend();
    const plat::TSpeedButton& button = Button();
    for (plat::TControl* c : button.Parent().Controls()) {
      if (c == &button) break;
      auto* image = dynamic_cast<plat::TImage*>(c);
      if (!image || !image->Visible()) continue;
      PaintBitmap(dc, b, image->Picture(), b.ToNative(image->Left() - button.Left()),
                  b.ToNative(image->Top() - button.Top()));
    }
  }

  OwnedFont font_;
  bool hover_ = false;
  bool held_ = false;
};

// ----- TPanel ------------------------------------------------------------------------------------
// Fills its form and follows its size; the button face shows wherever the media player has not
// drawn. A press with any button is reported.
class PanelPeer final : public ControlPeer<plat::IPanelPeer> {
 public:
  PanelPeer(FormPeer& form, plat::TPanel& panel) : ControlPeer(form, panel) {
    Make(PanelKind);
    form_.AddPanel(this);
  }
  ~PanelPeer() override { form_.RemovePanel(this); }
  std::uintptr_t NativeHandle() override { return reinterpret_cast<std::uintptr_t>(Window()); }

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    auto& panel = static_cast<plat::TPanel&>(control_);
    plat::TMouseButton button;
    if (ButtonDown(msg, button)) {
      ForwardButton(Backend(), panel, panel.OnMouseDown, button, wParam);
      return 0;
    }
    return Default(msg, wParam, lParam);
  }

 private:
  RECT Bounds() const override {
    const plat::TForm& form = control_.Parent();
    return {0, 0, form.Width(), form.Height()};
  }
};

}  // namespace

std::unique_ptr<plat::IControlPeer> FormPeer::CreateImage(plat::TImage& image) {
  return std::make_unique<ImagePeer>(*this, image);
}

std::unique_ptr<plat::IControlPeer> FormPeer::CreateButton(plat::TSpeedButton& button) {
  return std::make_unique<ButtonPeer>(*this, button);
}

std::unique_ptr<plat::IPanelPeer> FormPeer::CreatePanel(plat::TPanel& panel) {
  return std::make_unique<PanelPeer>(*this, panel);
}

bool RegisterFormClasses(const Win32Backend& backend) {
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  // No CS_DBLCLKS: a double click reaches the controls as two presses, as the handlers expect.
  const HINSTANCE instance = backend.Instance();
  return RegisterWindowClass(instance, backend.ClassName(FormKind).c_str(), face) &&
         RegisterWindowClass(instance, backend.ClassName(ImageKind).c_str(), nullptr) &&
         RegisterWindowClass(instance, backend.ClassName(ButtonKind).c_str(), nullptr) &&
         RegisterWindowClass(instance, backend.ClassName(PanelKind).c_str(), face);
}

std::unique_ptr<plat::IFormPeer> Win32Backend::CreateForm(plat::TForm& form) {
  return std::make_unique<FormPeer>(*this, form);
}

}  // namespace brellow::win32
