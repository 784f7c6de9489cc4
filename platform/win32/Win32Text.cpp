// UTF-8 inside, UTF-16 at every Win32 call, through the program's one decoder, so that what is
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

}  // namespace brellow::win32
