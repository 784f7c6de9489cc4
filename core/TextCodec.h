#pragma once
// The program's strings are bytes, normally UTF-8. Files written by older programs carry
// Windows-1252 instead, and those bytes must still show and still open the file they name. This
// is the one decoding every backend uses, on the screen and at the host's UTF-16 calls alike, so
// that what the user sees is what gets opened; the bytes themselves are never rewritten.
#include <string>
#include <string_view>

namespace brellow {

// Each well-formed UTF-8 sequence as its character (no overlong forms, no surrogates, nothing
// above U+10FFFF); every other byte as its Windows-1252 character, the five bytes that code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) as the control character of the same number.
std::u16string DecodeLocalText(std::string_view bytes);

// UTF-16 from the host as UTF-8. A surrogate without its partner, which no valid text holds,
// becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);

}  // namespace brellow
