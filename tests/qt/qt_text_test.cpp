// The components' 8-bit strings as shown on the screen, through the one decoding
// (core/TextCodec.h, tested in the core tier), where text reaches the user.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include "tests/qt/QtTestSupport.h"

namespace brellow::qt::testing {
namespace {

// The menu and the box that names a missing song show the name readably; the items keep their
// bytes.
TEST(DisplayText, MenuCaptionsAndMessageBoxesShowTheConvertedText) {
  plat::TForm owner(App());
  plat::TMenuItem song(owner);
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
