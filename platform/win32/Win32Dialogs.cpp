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

void Win32Backend::MessageBox(const std::string& caption, const std::string& text,
                              plat::TMsgIcon icon) {
  UINT style = MB_OK | MB_SETFOREGROUND;
  if (icon == plat::TMsgIcon::Stop) style |= MB_ICONSTOP;
  // Over the full-screen video window, which stays on top of everything else.
  if (TopMostShown()) style |= MB_TOPMOST;
  ModalScope modal(*this);
  MessageBoxW(BoxOwner(), Widen(text).c_str(), Widen(caption).c_str(), style);
}

bool Win32Backend::Confirm(const std::string& caption, const std::string& text) {
  // No is the default; closing the box any other way than Yes answers No.
  UINT style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND;
  if (TopMostShown()) style |= MB_TOPMOST;
  ModalScope modal(*this);
  return MessageBoxW(BoxOwner(), Widen(text).c_str(), Widen(caption).c_str(), style) == IDYES;
}

}  // namespace brellow::win32
