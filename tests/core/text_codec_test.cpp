// The program's bytes as text: UTF-8 where the bytes form it, each byte that does not as its
// Windows-1252 character; and host UTF-16 back to UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "core/TextCodec.h"

namespace brellow {
namespace {

TEST(TextCodec, DecodesUtf8WhereWellFormedAndWindows1252ForEveryOtherByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"empty", "", u""},
      {"ASCII", "Rock & Roll.mp3", u"Rock & Roll.mp3"},
      {"UTF-8 stays UTF-8", "caf\xC3\xA9.wav", u"caf\u00E9.wav"},
      {"a Latin-1 byte", "caf\xE9.wav", u"caf\u00E9.wav"},
      {"the bytes Windows-1252 gives its own characters", "\x80 \x93q\x94 \x99 \x9F",
       u"\u20AC \u201Cq\u201D \u2122 \u0178"},
      {"a byte Windows-1252 leaves unassigned keeps its code point", "a\x81z", u"a\u0081z"},
      {"a sequence cut short at the end", "\xC3", u"\u00C3"},
      {"a lead byte before ASCII", "\xE9t\xE9", u"\u00E9t\u00E9"},
      {"an overlong slash", "\xC0\xAF", u"\u00C0\u00AF"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},
      {"four bytes well formed: a surrogate pair", "\xF0\x9F\x8E\xB5.mid", u"\U0001F3B5.mid"},
      {"both in one name", "\xC3\xA9t\xE9", u"\u00E9t\u00E9"},
      {"a NUL byte goes through", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeLocalText(c.bytes), c.text);
  }
}

TEST(TextCodec, EncodesHostTextAsUtf8) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"C:\\Music\\a.mp3", "C:\\Music\\a.mp3"},
      {"two bytes", u"caf\u00E9", "caf\xC3\xA9"},
      {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
      {"a surrogate pair", u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
      {"a lone high surrogate", std::u16string{u'a', char16_t(0xD83C), u'b'}, "a\xEF\xBF\xBD" "b"},
      {"a lone low surrogate at the end", std::u16string{u'a', char16_t(0xDFB5)}, "a\xEF\xBF\xBD"},
      {"a NUL goes through", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeUtf8(c.text), c.bytes);
  }
}

// What the host hands back (names listed in a folder) decodes to the characters it was made
// from, whether those came from UTF-8 or from Windows-1252 bytes.
TEST(TextCodec, HostTextRoundTripsThroughTheDecoder) {
  for (const std::string bytes : {"caf\xE9 \x80.m3u", "caf\xC3\xA9.m3u", "\xF0\x9F\x8E\xB5 \x9D"}) {
    SCOPED_TRACE(bytes);
    const std::u16string text = DecodeLocalText(bytes);
    EXPECT_EQ(DecodeLocalText(EncodeUtf8(text)), text);
  }
}

}  // namespace
}  // namespace brellow
