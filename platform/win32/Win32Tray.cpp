// Tray icons: one Shell_NotifyIconW icon per component, all on the backend's hidden message
// window, told apart by their uID (1 to 5 in the order the icons were made).
//
// The classic callback (no NIM_SETVERSION): the shell posts the mouse message itself, with the
// icon's uID in wParam. The icons act on a release of the left button (its command) and of the
// right button (the menu), and nothing else; that is exactly what the classic callback reports.
// NOTIFYICON_VERSION_4 would turn the same clicks into NIN_SELECT and WM_CONTEXTMENU, which the
// shell also sends for keyboard selection and sends for a double click in its own way, and carry
// the uID in lParam's high word; the program would have to undo that to get back to the plain
// releases.
#include <cwchar>

#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {

TrayPeer::TrayPeer(Win32Backend& backend, plat::TTrayIcon& icon)
    : backend_(backend), icon_(icon), id_(backend.AddTray(this)) {}

TrayPeer::~TrayPeer() {
  if (shown_) Remove();
  backend_.RemoveTray(this);
}

bool TrayPeer::Show() {
  if (!picture_) picture_ = MakePicture();
  NOTIFYICONDATAW data = Data();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = WM_BRELLOW_TRAY;
  data.hIcon = picture_.Get();
  // The shell takes tooltips shorter than its buffer; a longer hint is cut, not refused.
  const std::wstring tip = Widen(icon_.Hint);
  const std::size_t room = sizeof data.szTip / sizeof data.szTip[0] - 1;
  std::wmemcpy(data.szTip, tip.c_str(), tip.size() < room ? tip.size() : room);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  shown_ = true;
  return true;
}

void TrayPeer::Remove() {
  NOTIFYICONDATAW data = Data();
  Shell_NotifyIconW(NIM_DELETE, &data);  // a refusal is of no interest here
  shown_ = false;
}

void TrayPeer::ReAdd() {
  if (!shown_) return;
  shown_ = false;
  Show();
}

void TrayPeer::LoggingOff() {
  if (shown_) Remove();
}

void TrayPeer::Notified(UINT mouseMessage) {
  // Presses, double clicks, the middle button and moves do nothing. A double click is a press,
  // a release, a double-click press and a release: two releases, two commands.
  if (mouseMessage == WM_LBUTTONUP) {
    icon_.LeftButtonReleased();
  } else if (mouseMessage == WM_RBUTTONUP) {
    icon_.RightButtonReleased();
  }
}

NOTIFYICONDATAW TrayPeer::Data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = backend_.MessageWindow();
  data.uID = id_;
  return data;
}

// The icon's picture at the size the notification area shows, from the drawing of the nearest
// size the image list has (its own drawing, not a scaled copy, where it has one).
OwnedIcon TrayPeer::MakePicture() const {
  if (!icon_.Icons) return {};
  const int want = backend_.SmallIconSize();
  const plat::TBitmap* best = nullptr;
  for (const plat::TBitmap* b : plat::AllSizes(*icon_.Icons, icon_.IconIndex)) {
    const auto distance = [want](const plat::TBitmap* x) {
      return x->Width >= want ? x->Width - want : 2 * (want - x->Width);  // rather larger
    };
    if (!best || distance(b) < distance(best)) best = b;
  }
  return best ? MakeIcon(*best) : OwnedIcon();
}

UINT Win32Backend::AddTray(TrayPeer* peer) {
  trays_.push_back(peer);
  return nextTrayId_++;
}

void Win32Backend::RemoveTray(TrayPeer* peer) {
  std::erase(trays_, peer);
}

std::unique_ptr<plat::ITrayIconPeer> Win32Backend::CreateTrayIcon(plat::TTrayIcon& icon) {
  return std::make_unique<TrayPeer>(*this, icon);
}

}  // namespace brellow::win32
