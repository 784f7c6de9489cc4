// Names chosen in a dialog as the program keeps and writes them: in the ANSI code page where
// every character fits and reads back the same, as UTF-8 otherwise.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {
namespace {

struct ChosenCase {
  const char* what;
  std::wstring name;
  std::string bytes;  // as written on a system whose ANSI code page is Windows-1252
};

TEST(ChosenName, WritesTheAnsiCodePageWhereEveryCharacterFitsAndUtf8Otherwise) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP();
  const ChosenCase cases[] = {
      {"plain ASCII", L"C:\\media\\song.wav", "C:\\media\\song.wav"},
      {"a Western letter: its one byte", L"C:\\media\\caf\u00E9.wav", "C:\\media\\caf\xE9.wav"},
      {"the euro sign, 0x80 in the code page", L"\u20AC.mid", "\x80.mid"},
      {"characters outside the code page: UTF-8", L"C:\\\u65E5\u672C.wav",
       "C:\\\xE6\x97\xA5\xE6\x9C\xAC.wav"},
      {"one character outside makes the whole name UTF-8", L"caf\u00E9 \u0105.wav",
       "caf\xC3\xA9 \xC4\x85.wav"},
      // In the code page these are the bytes C3 A9, which read back as UTF-8 "é": another name.
      {"code-page bytes that read as UTF-8: UTF-8", L"\u00C3\u00A9.wav", "\xC3\x83\xC2\xA9.wav"},
      {"empty", L"", ""},
  };
  for (const ChosenCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChosenName(c.name), c.bytes);
  }
}

TEST(ChosenName, AlwaysReadsBackAsTheNameChosen) {
  // Whatever the code page: what is kept shows and opens as the name the user picked.
  for (const std::wstring name : {L"song.wav", L"caf\u00E9.wav", L"\u65E5\u672C.wav",
                                  L"\u00C3\u00A9.wav", L"\u0416\u0443\u043A.mp3"}) {
    EXPECT_EQ(Widen(ChosenName(name)), name);
  }
}

}  // namespace
}  // namespace brellow::win32
