#pragma once
// Owners for the Win32 handles the backend makes. Each handle the backend creates goes straight
// into one of these, and its destructor gives it back, once, on every path out (a return, an
// exception, a failure half-way through a build). This header is the only place in the program
// that calls the release functions (DeleteObject, DestroyMenu, DestroyWindow, DeleteDC,
// DestroyIcon, CloseHandle); everything else hands a handle over and forgets about it.
#include <utility>

#include "platform/win32/Win32Api.h"

namespace brellow::win32 {

// One handle and its release. `Traits` says what the handle type is, which value means "none"
// and how it is given back. Moves hand the handle over; copies do not exist.
template <class Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  Owned(Owned&& other) noexcept : handle_(other.Release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { Reset(); }

  Handle Get() const { return handle_; }
  explicit operator bool() const { return Traits::Valid(handle_); }
  // Gives the handle up without releasing it: someone else (a menu its bitmap, the system an
  // icon it was given) owns it from now on.
  Handle Release() { return std::exchange(handle_, Traits::None()); }
  // Releases what is held and takes `handle`.
  void Reset(Handle handle = Traits::None()) {
    const Handle old = std::exchange(handle_, handle);
    if (Traits::Valid(old)) Traits::Free(old);
  }

 private:
  Handle handle_ = Traits::None();
};

namespace handle_traits {

// Handles whose "none" is a null pointer.
template <class H>
struct NullIsNone {
  using Handle = H;
  static Handle None() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
};

template <class H>
struct GdiObject : NullIsNone<H> {
  static void Free(H h) { ::DeleteObject(h); }
};
struct Menu : NullIsNone<HMENU> {
  static void Free(HMENU h) { ::DestroyMenu(h); }
};
struct MemoryDC : NullIsNone<HDC> {
  static void Free(HDC h) { ::DeleteDC(h); }
};
struct Icon : NullIsNone<HICON> {
  static void Free(HICON h) { ::DestroyIcon(h); }
};
// A window of ours hears nothing from its handler once its owner lets it go: the handler's slot
// (GWLP_USERDATA, where WindowProcThunk finds it) is emptied before the window is destroyed, so
// the messages of its destruction reach no half-destroyed object.
struct Window : NullIsNone<HWND> {
  static void Free(HWND h) {
    ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    ::DestroyWindow(h);
  }
};
// Kernel objects: files, threads, events. Win32 says "none" with either value, depending on the
// function that made the handle.
struct Kernel {
  using Handle = HANDLE;
  static Handle None() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Free(Handle h) { ::CloseHandle(h); }
};

}  // namespace handle_traits

using OwnedBitmap = Owned<handle_traits::GdiObject<HBITMAP>>;
using OwnedFont = Owned<handle_traits::GdiObject<HFONT>>;
using OwnedBrush = Owned<handle_traits::GdiObject<HBRUSH>>;
using OwnedMenu = Owned<handle_traits::Menu>;
using OwnedMemoryDC = Owned<handle_traits::MemoryDC>;
using OwnedIcon = Owned<handle_traits::Icon>;
using OwnedWindow = Owned<handle_traits::Window>;
using OwnedHandle = Owned<handle_traits::Kernel>;

// An object selected into a device context for as long as this lives; what was selected before
// comes back when it goes (a DC must hold its original objects when it is deleted or released).
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~Selection() {
    if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A window's painting between BeginPaint and EndPaint.
class PaintScope {
 public:
  explicit PaintScope(HWND window) : window_(window), dc_(::BeginPaint(window, &paint_)) {}
  ~PaintScope() { ::EndPaint(window_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC Dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// A memory DC compatible with `like`, holding a bitmap of its own of the given size selected
// for as long as it lives: drawing off screen, copied to the screen in one go.
class OffscreenCanvas {
 public:
  OffscreenCanvas(HDC like, int width, int height)
      : dc_(::CreateCompatibleDC(like)),
        bitmap_(::CreateCompatibleBitmap(like, width, height)),
        selection_(dc_.Get(), bitmap_.Get()) {}
  HDC Dc() const { return dc_.Get(); }
  bool Ready() const { return dc_ && bitmap_; }

 private:
  // Declared in the order of making; destroyed in reverse: the bitmap leaves the DC first.
  OwnedMemoryDC dc_;
  OwnedBitmap bitmap_;
  Selection selection_;
};

}  // namespace brellow::win32
