// Forms: a borderless popup window per form, owned by the application's window, with a child
// window per control (picture, flat button, panel), painted from the components' pixels.
#include <algorithm>
#include <type_traits>

#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {
namespace {

constexpr wchar_t FormClass[] = L"BrellowForm";
constexpr wchar_t ImageClass[] = L"BrellowImage";
constexpr wchar_t ButtonClass[] = L"BrellowButton";
constexpr wchar_t PanelClass[] = L"BrellowPanel";

// Every window of ours keeps its peer in GWLP_USERDATA; a peer that goes clears it first, so a
// message arriving during or after the window's destruction finds no peer.
template <class Peer>
Peer* PeerOf(HWND hwnd) {
  return reinterpret_cast<Peer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void AttachOnCreate(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg != WM_NCCREATE) return;
  auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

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

class FormPeer;

namespace {

// ----- one control's child window ---------------------------------------------------------------
template <class Base = plat::IControlPeer>
class ControlPeer : public Base {
 public:
  ControlPeer(FormPeer& form, plat::TControl& control, const wchar_t* windowClass);
  ~ControlPeer() override {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  void Update() override;
  HWND Window() const { return hwnd_; }
  plat::TControl& Control() const { return control_; }

 protected:
  // The window finds its peer, as the most derived kind, from now on.
  template <class Peer>
  void Attach(Peer* peer) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer));
  }
  virtual RECT Bounds() const;
  FormPeer& form_;
  plat::TControl& control_;
  HWND hwnd_ = nullptr;
};

class PanelPeer;

}  // namespace

// ----- a form's window ---------------------------------------------------------------------------
class FormPeer final : public plat::IFormPeer {
 public:
  FormPeer(Win32Backend& backend, plat::TForm& form) : backend_(backend), form_(form) {
    // Made at the form's size already, so that the native window has it from its first moment.
    hwnd_ = CreateWindowExW(0, FormClass, Widen(form.Caption).c_str(), WS_POPUP | WS_CLIPCHILDREN,
                            backend.ToNative(form.Left()), backend.ToNative(form.Top()),
                            backend.ToNative(form.Width()), backend.ToNative(form.Height()),
                            backend.AppWindow(), nullptr, backend.Instance(), this);
    backend_.AddForm(this);
  }
  ~FormPeer() override {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    backend_.FormGone(this);
  }

  void SetGeometry(int left, int top, int width, int height) override {
    SetWindowPos(hwnd_, nullptr, backend_.ToNative(left), backend_.ToNative(top),
                 backend_.ToNative(width), backend_.ToNative(height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (PanelPeer* panel : panels_) UpdatePanel(panel);
  }

  void SetVisible(bool visible) override {
    if (visible) {
      if (backend_.HoldBackShow(*this)) return;
      // A maximized form covers the screen while shown and nothing goes over it; it lets go of
      // the top when hidden.
      const bool onTop = form_.WindowState == plat::TWindowState::wsMaximized;
      SetWindowPos(hwnd_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      ShowWindow(hwnd_, SW_SHOW);
    } else {
      // A showing held back by a minimized start stays held: the restore shows the window.
      ShowWindow(hwnd_, SW_HIDE);
      if (form_.WindowState == plat::TWindowState::wsMaximized) {
        SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
    backend_.ApplyTaskbarRule();
  }

  void BringToFront() override {
    if (!IsWindowVisible(hwnd_)) return;
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd_);
  }

  std::unique_ptr<plat::IControlPeer> CreateImage(plat::TImage& image) override;
  std::unique_ptr<plat::IControlPeer> CreateButton(plat::TSpeedButton& button) override;
  std::unique_ptr<plat::IPanelPeer> CreatePanel(plat::TPanel& panel) override;

  HWND Window() const { return hwnd_; }
  plat::TForm& Form() const { return form_; }
  Win32Backend& Backend() const { return backend_; }
  void AddPanel(PanelPeer* panel) { panels_.push_back(panel); }
  void RemovePanel(PanelPeer* panel) { std::erase(panels_, panel); }
  static void UpdatePanel(PanelPeer* panel);

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
          backend_.NoteActive(this);
          form_.Focused();
        }
        break;
      case WM_CLOSE: {
        // A borderless window can still be closed (Alt+F4); the program decides what that means.
        if (plat::IProgram* program = backend_.Program()) {
          program->CloseRequested(form_);
        } else {
          form_.Hide();
        }
        return 0;
      }
      case WM_DPICHANGED:
        // The components keep their size in the primary monitor's pixels: the window keeps its
        // size wherever it is moved.
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }

 private:
  Win32Backend& backend_;
  plat::TForm& form_;
  HWND hwnd_ = nullptr;
  std::vector<PanelPeer*> panels_;
};

namespace {

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  AttachOnCreate(hwnd, msg, lParam);
  if (auto* peer = PeerOf<FormPeer>(hwnd); peer && peer->Window() == hwnd)
    return peer->OnMessage(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

template <class Base>
ControlPeer<Base>::ControlPeer(FormPeer& form, plat::TControl& control,
                               const wchar_t* windowClass)
    : form_(form), control_(control) {
  hwnd_ = CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                          form.Window(), nullptr, form.Backend().Instance(), nullptr);
  // Later controls stack above earlier ones, as they were made.
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

template <class Base>
RECT ControlPeer<Base>::Bounds() const {
  return {control_.Left(), control_.Top(), control_.Left() + control_.Width(),
          control_.Top() + control_.Height()};
}

template <class Base>
void ControlPeer<Base>::Update() {
  const Win32Backend& b = form_.Backend();
  const RECT r = Bounds();
  SetWindowPos(hwnd_, nullptr, b.ToNative(r.left), b.ToNative(r.top),
               b.ToNative(r.right - r.left), b.ToNative(r.bottom - r.top),
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd_, control_.Visible() ? SW_SHOWNA : SW_HIDE);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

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
  ImagePeer(FormPeer& form, plat::TImage& image) : ControlPeer(form, image, ImageClass) {
    Attach(this);
  }

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& image = static_cast<plat::TImage&>(control_);
    plat::TMouseButton button;
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      PaintBitmap(dc, form_.Backend(), image.Picture(), 0, 0);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;  // the picture covers it
    if (ButtonDown(msg, button)) {
      // The picture keeps the mouse while a button is held, so a fast drag is not lost.
      SetCapture(hwnd_);
      ForwardButton(form_.Backend(), image, image.OnMouseDown, button, wParam);
      return 0;
    }
    if (ButtonUp(msg, button)) {
      if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && GetCapture() == hwnd_)
        ReleaseCapture();
      ForwardButton(form_.Backend(), image, image.OnMouseUp, button, wParam);
      return 0;
    }
    if (msg == WM_MOUSEMOVE) {
      const plat::TMouseMoveEvent handler = image.OnMouseMove;
      if (!handler) return 0;
      plat::TControl* sender = &image;
      const plat::TShiftState shift = ShiftOf(wParam);
      const POINT at = ModelPoint(image, form_.Backend());
      plat::DispatchThrough(form_.Backend().Program(),
                            [sender, handler, shift, at] { handler(sender, shift, at.x, at.y); });
      return 0;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
};

// ----- TSpeedButton ------------------------------------------------------------------------------
// Flat and transparent: the pictures behind it are drawn again under its caption, a thin frame
// shows while the mouse is over it (raised) or it is held (sunken). Never takes the focus.
class ButtonPeer final : public ControlPeer<> {
 public:
  ButtonPeer(FormPeer& form, plat::TSpeedButton& button)
      : ControlPeer(form, button, ButtonClass) {
    Attach(this);
    // "MS Sans Serif", 8 points: 11 pixels high at 96 dots per inch.
    font_ = CreateFontW(-form.Backend().ToNative(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  }
  ~ButtonPeer() override {
    if (font_) DeleteObject(font_);
  }

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& button = static_cast<plat::TSpeedButton&>(control_);
    switch (msg) {
      case WM_PAINT:
        Paint(button);
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_MOUSEMOVE: {
        if (!hover_) {
          TRACKMOUSEEVENT track{};
          track.cbSize = sizeof track;
          track.dwFlags = TME_LEAVE;
          track.hwndTrack = hwnd_;
          TrackMouseEvent(&track);
        }
        const bool over = Inside(lParam);
        if (over != hover_) {
          hover_ = over;
          InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return 0;
      }
      case WM_MOUSELEAVE:
        hover_ = false;
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        held_ = true;
        SetCapture(hwnd_);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
      case WM_LBUTTONUP: {
        const bool click = held_ && Inside(lParam);
        held_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        InvalidateRect(hwnd_, nullptr, FALSE);
        if (click && button.OnClick) {
          // The last thing done here: the handler may hide or destroy this button's window.
          const plat::TNotifyEvent handler = button.OnClick;
          plat::TSpeedButton* sender = &button;
          plat::DispatchThrough(form_.Backend().Program(), [handler, sender] { handler(sender); });
        }
        return 0;
      }
      case WM_CAPTURECHANGED:
        // Another window took the mouse: the press no longer counts. Capture merely released
        // (as Wine does when the click also activates the window) keeps it.
        if (held_ && lParam != 0 && reinterpret_cast<HWND>(lParam) != hwnd_) {
          held_ = false;
          InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return 0;
      case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;  // the form activates; the button itself never takes the focus
      default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }

 private:
  bool Inside(LPARAM lParam) const {
    RECT r;
    GetClientRect(hwnd_, &r);
    const POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&r, p) != 0;
  }

  void Paint(plat::TSpeedButton& button) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT r;
    GetClientRect(hwnd_, &r);
    // Drawn off screen and copied once, so that the caption does not flicker over the picture.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP canvas = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ oldBitmap = SelectObject(memory, canvas);
    FillRect(memory, &r, GetSysColorBrush(COLOR_BTNFACE));
    // What the form shows behind the button: its pictures, back to front.
    const Win32Backend& b = form_.Backend();
    for (plat::TControl* c : button.Parent().Controls()) {
      if (c == &button) break;
      auto* image = dynamic_cast<plat::TImage*>(c);
      if (!image || !image->Visible()) continue;
      PaintBitmap(memory, b, image->Picture(), b.ToNative(image->Left() - button.Left()),
                  b.ToNative(image->Top() - button.Top()));
    }
    if (held_ || hover_) {
      const bool sunken = held_ && hover_;
      DrawEdge(memory, &r, sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, ColorOf(button.FontColor));
    HGDIOBJ oldFont = SelectObject(memory, font_);
    RECT text = r;
    if (held_ && hover_) OffsetRect(&text, 1, 1);
    std::wstring caption = Widen(button.Caption);
    DrawTextW(memory, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(memory, oldFont);
    BitBlt(dc, 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(canvas);
    DeleteDC(memory);
    EndPaint(hwnd_, &ps);
  }

  HFONT font_ = nullptr;
  bool hover_ = false;
  bool held_ = false;
};

// ----- TPanel ------------------------------------------------------------------------------------
// Fills its form and follows its size; the button face shows wherever the media player has not
// drawn. A press with any button is reported.
class PanelPeer final : public ControlPeer<plat::IPanelPeer> {
 public:
  PanelPeer(FormPeer& form, plat::TPanel& panel) : ControlPeer(form, panel, PanelClass) {
    Attach(this);
    form_.AddPanel(this);
  }
  ~PanelPeer() override { form_.RemovePanel(this); }
  std::uintptr_t NativeHandle() override { return reinterpret_cast<std::uintptr_t>(hwnd_); }

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& panel = static_cast<plat::TPanel&>(control_);
    plat::TMouseButton button;
    if (ButtonDown(msg, button)) {
      ForwardButton(form_.Backend(), panel, panel.OnMouseDown, button, wParam);
      return 0;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }

 private:
  RECT Bounds() const override {
    const plat::TForm& form = control_.Parent();
    return {0, 0, form.Width(), form.Height()};
  }
};

template <class Peer>
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages before the peer attached itself (during CreateWindowExW) reach no handler.
  auto* peer = PeerOf<Peer>(hwnd);
  if (peer && peer->Window() == hwnd) return peer->OnMessage(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool Register(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = proc;
  c.hInstance = instance;
  c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  c.hbrBackground = background;
  c.lpszClassName = name;
  return RegisterClassExW(&c) != 0;
}

}  // namespace

void FormPeer::UpdatePanel(PanelPeer* panel) {
  panel->Update();
}

std::unique_ptr<plat::IControlPeer> FormPeer::CreateImage(plat::TImage& image) {
  return std::make_unique<ImagePeer>(*this, image);
}

std::unique_ptr<plat::IControlPeer> FormPeer::CreateButton(plat::TSpeedButton& button) {
  return std::make_unique<ButtonPeer>(*this, button);
}

std::unique_ptr<plat::IPanelPeer> FormPeer::CreatePanel(plat::TPanel& panel) {
  return std::make_unique<PanelPeer>(*this, panel);
}

bool RegisterFormClasses(HINSTANCE instance) {
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  // No CS_DBLCLKS: a double click reaches the controls as two presses, as the handlers expect.
  return Register(instance, FormClass, &FormProc, face) &&
         Register(instance, ImageClass, &ControlProc<ImagePeer>, nullptr) &&
         Register(instance, ButtonClass, &ControlProc<ButtonPeer>, nullptr) &&
         Register(instance, PanelClass, &ControlProc<PanelPeer>, face);
}

HWND FormWindow(const FormPeer& form) {
  return form.Window();
}

bool FormWindowVisible(const FormPeer& form) {
  return IsWindowVisible(FormWindow(form)) != 0;
}

plat::TForm& FormOf(FormPeer& form) {
  return form.Form();
}

std::unique_ptr<plat::IFormPeer> Win32Backend::CreateForm(plat::TForm& form) {
  return std::make_unique<FormPeer>(*this, form);
}

}  // namespace brellow::win32
