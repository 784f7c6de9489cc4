// UTF-8 inside, UTF-16 at every Win32 call.
#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {
namespace {

std::wstring Decode(const std::string& text, UINT codePage, DWORD flags) {
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), length, out.data(), needed);
  return out;
}

}  // namespace

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  std::wstring utf16 = Decode(text, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (!utf16.empty()) return utf16;
  return Decode(text, 1252, 0);
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
  return out;
}

}  // namespace brellow::win32
