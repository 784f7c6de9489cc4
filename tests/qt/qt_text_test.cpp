// The components' 8-bit strings as shown on the screen: UTF-8 where the bytes form it, each byte
// that does not as its Windows-1252 character; and that conversion where text reaches the user.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include "tests/qt/QtTestSupport.h"

namespace brellow::qt::testing {
namespace {

TEST(DisplayText, Utf8WhereWellFormedWindows1252ForEveryOtherByte) {
  struct Case {
    const char* name;
    std::string bytes;
    QString shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII", "Rock & Roll.mp3", "Rock & Roll.mp3"},
      {"UTF-8 stays UTF-8", "caf\xC3\xA9.wav", QString::fromUtf8("caf\xC3\xA9.wav")},
      {"a Latin-1 byte", "caf\xE9.wav", QString::fromUtf8("caf\xC3\xA9.wav")},
      {"the bytes Windows-1252 gives its own characters", "\x80 \x93q\x94 \x99 \x9F",
       QString::fromUtf8("\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x84\xA2 \xC5\xB8")},
      {"a byte Windows-1252 leaves unassigned keeps its code point", "a\x81z",
       QString::fromUtf8("a\xC2\x81z")},
      {"a sequence cut short at the end", "\xC3", QString::fromUtf8("\xC3\x83")},
      {"a lead byte before ASCII", "\xE9t\xE9", QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
      {"an overlong slash", "\xC0\xAF", QString::fromUtf8("\xC3\x80\xC2\xAF")},
      {"an encoded surrogate", "\xED\xA0\x80", QString::fromUtf8("\xC3\xAD\xC2\xA0\xE2\x82\xAC")},
      {"above U+10FFFF", "\xF4\x90\x80\x80",
       QString::fromUtf8("\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC")},
      {"four bytes well formed", "\xF0\x9F\x8E\xB5.mid", QString::fromUtf8("\xF0\x9F\x8E\xB5.mid")},
      {"both in one name", "\xC3\xA9t\xE9", QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
      {"a NUL byte goes through", std::string("a\0b", 3), QString::fromUtf8("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromLocal(c.bytes), c.shown) << FromLocal(c.bytes).toStdString();
  }
}

// The menu and the box that names a missing song show the name readably; the items keep their
// bytes.
TEST(DisplayText, MenuCaptionsAndMessageBoxesShowTheConvertedText) {
  Backend();
  plat::TMenuItem song;
  song.Caption = "&1. caf\xE9.wav";
  QMenu qmenu;
  std::vector<std::pair<QAction*, plat::TMenuItem*>> picks;
  BuildMenu(qmenu, {&song}, nullptr, picks);
  ASSERT_EQ(qmenu.actions().size(), 1);
  EXPECT_EQ(qmenu.actions()[0]->text(), QString::fromUtf8("&1. caf\xC3\xA9.wav"));
  EXPECT_EQ(song.Caption, "&1. caf\xE9.wav");

  bool seen = false;
  WhenWaiting([&] {
    auto* box = VisibleTopLevel<QMessageBox>();
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(box->text(), QString::fromUtf8("/music/caf\xC3\xA9.wav"));
    box->button(QMessageBox::Ok)->click();
  });
  Backend().MessageBox("Quenloft", "/music/caf\xE9.wav", plat::TMsgIcon::None);
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace brellow::qt::testing
