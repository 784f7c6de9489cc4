// What a restarting Explorer does to a program's notification-area icons, played under Wine:
// the icons of the window of class BrellowMessages (uID 1 to 5) are taken out of the
// notification area, as a new taskbar knows none of them, then "TaskbarCreated" goes to every
// top-level window, as the new taskbar announces itself. Exit status 0 when both were done.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After <windows.h>.
#include <shellapi.h>

#include <cstdio>

int main() {
  HWND owner = FindWindowW(L"BrellowMessages", nullptr);
  if (!owner) {
    std::fprintf(stderr, "taskbar_restart: no program window\n");
    return 1;
  }
  for (UINT id = 1; id <= 5; ++id) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = id;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  Sleep(1500);  // long enough for a test to see the tray empty
  const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(HWND_BROADCAST, created, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) {
    std::fprintf(stderr, "taskbar_restart: the broadcast failed (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
