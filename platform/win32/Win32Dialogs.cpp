// The common file dialogs, the message boxes and the yes/no question.
#include <stdexcept>

#include "platform/DialogFilter.h"
#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {
namespace {

// The filter as the dialog wants it: each description and its patterns (joined by ";", the
// dialog's own syntax) ended by a null character, the whole by one more. The descriptions are
// shown as they stand: they name their patterns themselves.
std::wstring DialogFilter(const std::string& filter) {
  std::wstring out;
  for (const plat::TFilterEntry& entry : plat::ParseDialogFilter(filter)) {
    out += Widen(entry.Description);
    out += L'\0';
    for (std::size_t i = 0; i < entry.Patterns.size(); ++i) {
      if (i > 0) out += L';';
      out += Widen(entry.Patterns[i]);
    }
    out += L'\0';
  }
  if (out.empty()) return out;
  out += L'\0';
  return out;
}

DWORD DialogFlags(unsigned options) {
  // Never the current folder changed behind the program's back; the Explorer-style dialog,
  // which takes long paths.
  DWORD flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_LONGNAMES;
  if (options & plat::TOpenDialog::ofHideReadOnly) flags |= OFN_HIDEREADONLY;
  if (options & plat::TOpenDialog::ofPathMustExist) flags |= OFN_PATHMUSTEXIST;
  if (options & plat::TOpenDialog::ofFileMustExist) flags |= OFN_FILEMUSTEXIST;
  if (options & plat::TOpenDialog::ofEnableSizing) flags |= OFN_ENABLESIZING;
  if (options & plat::TOpenDialog::ofOverwritePrompt) flags |= OFN_OVERWRITEPROMPT;
  return flags;
}

// The common dialogs' library, loaded at the first file dialog rather than with the program: it
// brings printing support with it (winspool and, under Wine, CUPS), megabytes the tray program
// never needs unless the user opens a dialog. Only from the system folder, never from beside the
// executable or the working folder. nullptr when it cannot be had.
using FileDialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEW);
FileDialogFunction CommonDialog(bool save) {
  static HMODULE library = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) return nullptr;
  FARPROC found = GetProcAddress(library, save ? "GetSaveFileNameW" : "GetOpenFileNameW");
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<FileDialogFunction>(reinterpret_cast<void (*)()>(found));
}

// The program's visible top-most windows (the full-screen video's, on whichever thread made
// it): whether there is one, and the first that belongs to this thread.
struct TopMostWindows {
  bool any = false;
  HWND onThisThread = nullptr;
};

BOOL CALLBACK NoteTopMost(HWND window, LPARAM found) {
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) ||
      (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0) {
    return TRUE;
  }
  auto& windows = *reinterpret_cast<TopMostWindows*>(found);
  windows.any = true;
  if (thread == GetCurrentThreadId() && !windows.onThisThread) windows.onThisThread = window;
  return TRUE;
}

// Room for a path of the longest kind Windows has (32767 characters with the "\\?\" prefix).
constexpr std::size_t PathRoom = 32768;

}  // namespace

bool Win32Backend::ExecuteFileDialog(plat::TOpenDialog& dialog) {
  const std::wstring filter = DialogFilter(dialog.Filter);
  std::vector<wchar_t> file(PathRoom, L'\0');
  // The file chosen last, with its folder: the dialog starts there.
  const std::wstring last = Widen(dialog.FileName);
  if (last.size() < PathRoom) std::copy(last.begin(), last.end(), file.begin());

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = BoxOwner();
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = dialog.FilterIndex > 0 ? static_cast<DWORD>(dialog.FilterIndex) : 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.Flags = DialogFlags(dialog.Options);

  const FileDialogFunction run = CommonDialog(dialog.IsSaveDialog());
  if (!run) throw std::runtime_error("The file dialog is not available");
  ModalScope modal(*this);
  // The dialog's own loop keeps the timers and the tray icons' notifications running.
  const BOOL confirmed = run(&ofn);
  if (!confirmed) return false;
  dialog.FileName = ChosenName(std::wstring(file.data()));
  dialog.FilterIndex = static_cast<int>(ofn.nFilterIndex);
  return true;
}

int Win32Backend::ShowBox(const std::string& caption, const std::string& text, UINT style) {
  // A box comes to the front and takes the keyboard, also over a top-most window of ours (the
  // full-screen video), which stays above every window that is not top-most itself. Owned by
  // such a window where this thread made it: the box then stays above it under any window
  // manager (Wine keeps an owned window above its owner), and the window takes no clicks while
  // the box is up. A window of another thread never owns it: the box would wait on that thread.
  TopMostWindows topMost;
  EnumWindows(&NoteTopMost, reinterpret_cast<LPARAM>(&topMost));
  style |= MB_SETFOREGROUND;
  if (topMost.any) style |= MB_TOPMOST;
  ModalScope modal(*this);
  HWND owner = topMost.onThisThread ? topMost.onThisThread : BoxOwner();
  return MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), style);
}

void Win32Backend::MessageBox(const std::string& caption, const std::string& text,
                              plat::TMsgIcon icon) {
  ShowBox(caption, text, MB_OK | (icon == plat::TMsgIcon::Stop ? MB_ICONSTOP : 0));
}

bool Win32Backend::Confirm(const std::string& caption, const std::string& text) {
  // No is the default; closing the box any other way than Yes answers No.
  return ShowBox(caption, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace brellow::win32
