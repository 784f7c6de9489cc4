// UTF-8 inside, UTF-16 at every Win32 call, through the program's one decoding, so that what is
// shown is what the file system opens.
#include "core/TextCodec.h"
#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {

// wchar_t is UTF-16 on Windows: the code units carry over one by one.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Widen(const std::string& text) {
  const std::u16string utf16 = DecodeLocalText(text);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(const std::wstring& text) {
  return EncodeUtf8(std::u16string(text.begin(), text.end()));
}

namespace {

// The text in the ANSI code page, or nothing when a character of it has no byte there (no
// best-fit stand-ins: "ą" must not become "a", which names another file).
bool ToAnsi(const std::wstring& text, std::string& ansi) {
  const int length = static_cast<int>(text.size());
  BOOL lost = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr,
                                       0, nullptr, &lost);
  // A system whose ANSI code page is UTF-8 refuses the lost-character flag: UTF-8 it is then.
  if (size <= 0 || lost) return false;
  ansi.assign(static_cast<std::size_t>(size), '\0');
  return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, ansi.data(), size,
                             nullptr, &lost) == size &&
         !lost;
}

}  // namespace

std::string ChosenName(const std::wstring& name) {
  std::string ansi;
  // Only bytes the program reads back as this very name: on a system whose code page is not
  // Windows-1252, or where the bytes happen to be UTF-8 too ("Ã©"), UTF-8 is the one that does.
  if (!name.empty() && ToAnsi(name, ansi) && Widen(ansi) == name) return ansi;
  return Narrow(name);
}

}  // namespace brellow::win32
