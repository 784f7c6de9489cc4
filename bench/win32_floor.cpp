// The least a Win32 tray program does in Brellow.exe's place: one hidden window, one
// notification-area icon, a message loop. Built with the cross compiler by
// bench/windows_footprint.sh and run under Wine beside Brellow.exe, so that the program's private
// memory can be read against the floor Wine itself sets.
//
// Given a file (floor.exe FILE), it is also the barest MCI player: it opens the file on the
// device MCI picks and plays it, from the GUI thread; the floor for Brellow.exe playing the same
// file. winmm is loaded only then, so the idle floor stays the least tray program.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After <windows.h>.
#include <mmsystem.h>
#include <shellapi.h>

#include <string>

namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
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
  if (argc > 1) {
    const std::string file = argv[1];
    const std::wstring open = L"open \"" + std::wstring(file.begin(), file.end()) + L"\" alias song";
    using SendString = decltype(&mciSendStringW);
    const auto send = reinterpret_cast<SendString>(reinterpret_cast<void (*)()>(
        GetProcAddress(LoadLibraryW(L"winmm.dll"), "mciSendStringW")));
    if (!send || send(open.c_str(), nullptr, 0, nullptr) != 0 ||
        send(L"play song", nullptr, 0, nullptr) != 0)
      return 1;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  Shell_NotifyIconW(NIM_DELETE, &data);
  return 0;
}
