// A box shown while a top-most window of the program covers the screen (the full-screen video)
// comes above it and takes the keyboard.
#include <gtest/gtest.h>

#include "platform/win32/Win32BackendImpl.h"
#include "platform/win32/Win32Handles.h"

namespace brellow::win32 {
namespace {

// What the box looked like while it was up, seen from a timer its modal loop runs.
struct SeenBox {
  HWND box = nullptr;
  HWND owner = nullptr;
  bool topMost = false;
  bool foreground = false;
};
SeenBox seen;

BOOL CALLBACK FindBox(HWND window, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  seen.box = window;
  return FALSE;
}

void CALLBACK LookAtBox(HWND, UINT, UINT_PTR id, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), &FindBox, 0);
  if (!seen.box) return;  // not up yet
  KillTimer(nullptr, id);
  seen.owner = GetWindow(seen.box, GW_OWNER);
  seen.topMost = (GetWindowLongPtrW(seen.box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  const HWND front = GetForegroundWindow();
  seen.foreground = front == seen.box || IsChild(seen.box, front);
  PostMessageW(seen.box, WM_COMMAND, IDOK, 0);
}

TEST(Boxes, ComeAboveATopMostWindowOfTheProgramAndTakeTheKeyboard) {
  // A program of the test's own: its window classes must not be the real program's.
  Win32Backend backend(GetModuleHandleW(nullptr), TStartShow::Normal,
                       TIdentity{"Box Test", "BoxTest", "boxtest", "boxtest", "BoxTest"}, nullptr);
  ASSERT_TRUE(backend.Ready());
  const OwnedWindow cover(CreateWindowExW(
      WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
      GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  ASSERT_TRUE(cover);
  SetForegroundWindow(cover.Get());
  ASSERT_NE(SetTimer(nullptr, 0, 200, &LookAtBox), 0u);

  backend.MessageBox("Brellow", "Cannot find the specified file.", plat::TMsgIcon::Stop);

  ASSERT_NE(seen.box, nullptr) << "no box came up";
  EXPECT_EQ(seen.owner, cover.Get()) << "owned by the covering window, so kept above it";
  EXPECT_TRUE(seen.topMost);
  EXPECT_TRUE(seen.foreground) << "the box has the keyboard";
}

}  // namespace
}  // namespace brellow::win32
