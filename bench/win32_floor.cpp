// The least a Win32 tray program does in Brellow.exe's place: one hidden window, one
// notification-area icon, a message loop. Built with the cross compiler by
// bench/windows_footprint.sh and run under Wine beside Brellow.exe, so that the program's private
// memory can be read against the floor Wine itself sets.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After <windows.h>.
#include <shellapi.h>

namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASSW c{};
  c.lpfnWndProc = &Proc;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"FloorTray";
  RegisterClassW(&c);
  HWND hwnd = CreateWindowExW(0, c.lpszClassName, L"floor", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              c.hInstance, nullptr);
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = 1;
  data.uFlags = NIF_ICON | NIF_TIP;
  data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  lstrcpyW(data.szTip, L"floor");
  Shell_NotifyIconW(NIM_ADD, &data);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  Shell_NotifyIconW(NIM_DELETE, &data);
  return 0;
}
