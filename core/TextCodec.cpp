/*
 * Converts between the program's byte strings and UTF-16. Decoding takes each well-formed UTF-8
 * sequence as its character and any other byte as a Windows-1252 character, so any byte string
 * decodes without failing. Encoding turns UTF-16 back into UTF-8: it joins surrogate pairs and
 * turns lone surrogates into U+FFFD. The helpers check one UTF-8 sequence at a time and append a
 * code point in either form.
 */
#include "core/TextCodec.h"

#include <array>
#include <cstdint>

namespace brellow {

namespace {

// Windows-1252 at 0x80..0x9F; from 0xA0 up the byte is its own code point.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Cp1252(unsigned char byte) {
  // Only bytes that fail as UTF-8 reach here, and those are all 0x80 or above; 0x80 reads
  // Cp1252High[0].
  return byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : char16_t{byte};
}

bool Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at s[i] (1 to 4), or 0 when there is none.
// `code` receives its code point.
std::size_t Utf8Sequence(std::string_view s, std::size_t i, char32_t& code) {
  const auto at = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = at(i);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 fall through to 0, since any two-byte form they start would be overlong.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // overlong
    if (b0 == 0xED) high = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;   // overlong
    if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the string counts as none, so each of its bytes is decoded
  // on its own.
  if (i + length > s.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!Continuation(at(i + k))) return 0;
  }
  // The lead byte keeps 7 - length bits (mask 0x1F, 0x0F, 0x07). For example, C3 A9 gives (0x03 <<
  // 6) | 0x29 = U+00E9.
  code = b0 & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (at(i + k) & 0x3F);
  return length;
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
    return;
  }
  // For example, U+1F600 becomes 0xF600, which gives the units 0xD83D and 0xDE00.
  code -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

void AppendUtf8(std::string& out, char32_t code) {
  const auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | (code >> 6));
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | (code >> 12));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | (code >> 18));
    byte(0x80 | ((code >> 12) & 0x3F));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::u16string DecodeLocalText(std::string_view bytes) {
  std::u16string text;
  // Each sequence yields no more UTF-16 units than it has bytes, so this is an upper bound.
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(bytes, i, code);
    if (length == 0) {
      // Only one byte is used, so the next byte starts afresh; E9 41 gives U+00E9 and then 'A'.
      text.push_back(Cp1252(static_cast<unsigned char>(bytes[i])));
      ++i;
      continue;
    }
    AppendUtf16(text, code);
    i += length;
  }
  return text;
}

std::string EncodeUtf8(std::u16string_view text) {
  constexpr char32_t Replacement = 0xFFFD;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, Replacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace brellow
