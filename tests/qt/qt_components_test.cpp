// Forms and controls, the menu, timers and tray icons of the Qt backend, on the offscreen
// platform.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include "tests/qt/QtTestSupport.h"

namespace brellow::qt::testing {
namespace {

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

// ----- pictures ----------------------------------------------------------------------------------
TEST(Pictures, BitmapPixelsKeepChannelsAndAlpha) {
  plat::TBitmap bmp(2, 2, 0);
  bmp.At(0, 0) = 0xFFFF0000;  // opaque red
  bmp.At(1, 0) = 0x8000FF00;  // half-transparent green
  bmp.At(0, 1) = 0x00000000;  // transparent
  bmp.At(1, 1) = 0xFF123456;
  const QImage img = ToQImage(bmp);
  ASSERT_EQ(img.size(), QSize(2, 2));
  EXPECT_EQ(img.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(img.pixel(1, 0), 0x8000FF00u);
  EXPECT_EQ(qAlpha(img.pixel(0, 1)), 0);
  EXPECT_EQ(img.pixel(1, 1), 0xFF123456u);

  plat::TBitmap broken(4, 4);
  broken.Pixels.resize(3);  // fewer pixels than its size says: no image rather than a bad read
  EXPECT_TRUE(ToQImage(broken).isNull());
}

// ----- forms -------------------------------------------------------------------------------------
struct MouseCall {
  plat::TMouseButton button;
  plat::TShiftState shift;
  int x, y;
};

class TestForm : public plat::TForm {
 public:
  explicit TestForm(plat::IProgram& program = App()) : TForm(program) {
    SetClientSize(200, 100);
    Position = plat::TPosition::poScreenCenter;
    plat::TBitmap pic(200, 100, 0xFF102030);
    img.SetPicture(pic);
    btn.SetBounds(120, 70, 60, 20);
    btn.Caption = "Ok";
    btn.FontColor = 0xFFFFC054;
    btn.SetVisible(false);
    img.OnMouseDown = [this](plat::TObject*, plat::TMouseButton b, plat::TShiftState s, int x,
                             int y) {
      downs.push_back({b, s, x, y});
    };
    img.OnMouseUp = [this](plat::TObject*, plat::TMouseButton b, plat::TShiftState s, int x,
                           int y) {
      ups.push_back({b, s, x, y});
    };
    btn.OnClick = [this](plat::TObject*) { ++clicks; };
  }
  plat::TImage img{*this};
  plat::TSpeedButton btn{*this};
  std::vector<MouseCall> downs, ups;
  int clicks = 0;
};

class VideoLikeForm : public plat::TForm {
 public:
  explicit VideoLikeForm(plat::IProgram& program = App()) : TForm(program) {
    WindowState = plat::TWindowState::wsMaximized;
    SetClientSize(688, 453);
    panel.SetBounds(0, 0, 688, 453);
    panel.OnMouseDown = [this](plat::TObject*, plat::TMouseButton b, plat::TShiftState s, int x,
                               int y) {
      presses.push_back({b, s, x, y});
    };
  }
  plat::TPanel panel{*this};
  std::vector<MouseCall> presses;
};

// The top-level widget the backend made for `form`: the one at the form's place and size.
QWidget* WindowOf(const plat::TForm& form) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() &&
        w->geometry() == QRect(form.Left(), form.Top(), form.Width(), form.Height()))
      return w;
  }
  return nullptr;
}

template <class T>
T* ChildOf(QWidget* window) {
  for (QObject* o : window->children()) {
    if (auto* t = dynamic_cast<T*>(o)) return t;
  }
  return nullptr;
}

TEST(Forms, CentredFramelessWindowWithThePictureAndItsMouse) {
  Backend();
  TestForm form;
  form.Show();
  const int sw = Backend().ScreenWidth(), sh = Backend().ScreenHeight();
  ASSERT_GT(sw, 200);
  EXPECT_EQ(form.Left(), (sw - 200) / 2);
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->minimumSize(), QSize(200, 100));
  EXPECT_EQ(window->maximumSize(), QSize(200, 100));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  (void)sh;

  // Which button, which modifiers, where in the picture.
  QWidget* picture = window->childAt(10, 10);
  ASSERT_NE(picture, nullptr);
  struct Case {
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    plat::TMouseButton expected;
    plat::TShiftState shift;  // held during the press
  };
  const Case cases[] = {
      {Qt::LeftButton, Qt::NoModifier, plat::TMouseButton::mbLeft, plat::ssLeft},
      {Qt::RightButton, Qt::ShiftModifier, plat::TMouseButton::mbRight,
       plat::ssShift | plat::ssRight},
      {Qt::MiddleButton, Qt::ControlModifier, plat::TMouseButton::mbMiddle,
       plat::ssCtrl | plat::ssMiddle},
  };
  for (const Case& c : cases) {
    form.downs.clear();
    form.ups.clear();
    QTest::mousePress(picture, c.button, c.mods, QPoint(37, 42));
    QTest::mouseRelease(picture, c.button, c.mods, QPoint(37, 42));
    ASSERT_EQ(form.downs.size(), 1u);
    EXPECT_EQ(form.downs[0].button, c.expected);
    EXPECT_EQ(form.downs[0].shift, c.shift);
    EXPECT_EQ(form.downs[0].x, 37);
    EXPECT_EQ(form.downs[0].y, 42);
    ASSERT_EQ(form.ups.size(), 1u);
    EXPECT_EQ(form.ups[0].button, c.expected);
  }

  // The model moves the window: the picture's coordinates stay the picture's.
  form.SetLeft(form.Left() + 15);
  EXPECT_EQ(window->x(), form.Left());
  form.downs.clear();
  QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  ASSERT_EQ(form.downs.size(), 1u);
  EXPECT_EQ(form.downs[0].x, 5);
  EXPECT_EQ(form.downs[0].y, 6);
  form.Hide();
  EXPECT_FALSE(window->isVisible());
}

// The window lets go of its copy of the picture while hidden: every showing must draw the
// component's picture, also one changed while the window was hidden.
TEST(Forms, PictureIsDrawnAtEveryShowing) {
  Backend();
  TestForm form;
  auto colourAt = [&form](int x, int y) {
    QWidget* window = WindowOf(form);
    return window ? window->grab().toImage().pixel(x, y) & 0xFFFFFFu : 0xDEADu;
  };
  form.Show();
  EXPECT_EQ(colourAt(10, 10), 0x102030u);
  form.Hide();
  form.Show();
  EXPECT_EQ(colourAt(10, 10), 0x102030u) << "not drawn again after a hide";
  form.Hide();
  form.img.SetPicture(plat::TBitmap(200, 100, 0xFF405060));
  form.Show();
  EXPECT_EQ(colourAt(150, 20), 0x405060u) << "the picture set while hidden is not the one drawn";
  form.img.SetPicture(plat::TBitmap(200, 100, 0xFF708090));
  EXPECT_EQ(colourAt(150, 20), 0x708090u) << "the picture set while shown is not the one drawn";
  form.Hide();
}

TEST(Forms, FlatButtonFollowsItsVisibilityAndClicks) {
  Backend();
  TestForm form;
  form.Show();
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  auto* button = ChildOf<QAbstractButton>(window);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isVisible());  // hidden by its component
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  form.btn.SetVisible(true);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->geometry(), QRect(120, 70, 60, 20));
  EXPECT_EQ(button->text(), "Ok");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(form.clicks, 1);
  EXPECT_TRUE(form.downs.empty());  // a press on the button never reaches the picture
  form.btn.SetBounds(10, 10, 60, 20);
  EXPECT_EQ(button->geometry(), QRect(10, 10, 60, 20));
}

// A move over the picture reaches its move handler with the modifiers held and the picture's
// point, and no button (mouse tracking: moves come without a press too).
TEST(Forms, PictureMovesReachTheirHandler) {
  Backend();
  TestForm form;
  std::vector<MouseCall> moves;
  form.img.OnMouseMove = [&moves](plat::TObject*, plat::TShiftState s, int x, int y) {
    moves.push_back({plat::TMouseButton::mbLeft, s, x, y});
  };
  form.Show();
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  QWidget* picture = window->childAt(10, 10);
  ASSERT_NE(picture, nullptr);
  QMouseEvent move(QEvent::MouseMove, QPointF(23, 31), picture->mapToGlobal(QPointF(23, 31)),
                   Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
  QApplication::sendEvent(picture, &move);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].shift, plat::ssShift);
  EXPECT_EQ(moves[0].x, 23);
  EXPECT_EQ(moves[0].y, 31);
  EXPECT_TRUE(form.downs.empty());
}

// A control made while its form's window exists gets a widget on its first change, and its
// widget goes with it while the form lives on.
TEST(Forms, ControlsMadeAndDestroyedWhileTheWindowShows) {
  Backend();
  TestForm form;
  form.Show();
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  auto late = std::make_unique<plat::TSpeedButton>(form);
  late->Caption = "Late";
  late->SetBounds(5, 5, 40, 20);
  QPointer<QAbstractButton> lateButton;
  for (QObject* o : window->children()) {
    if (auto* b = qobject_cast<QAbstractButton*>(o); b && b->text() == "Late") lateButton = b;
  }
  ASSERT_TRUE(lateButton);
  EXPECT_EQ(lateButton->geometry(), QRect(5, 5, 40, 20));
  EXPECT_TRUE(lateButton->isVisible());

  late.reset();
  EXPECT_TRUE(WaitFor([&] { return lateButton.isNull(); }));
  form.btn.SetVisible(true);
  auto* ok = ChildOf<QAbstractButton>(window);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "Ok");
  EXPECT_TRUE(ok->isVisible());
}

TEST(Forms, MaximizedFormCoversTheScreenWithItsPanel) {
  Backend();
  VideoLikeForm form;
  form.Show();
  const QRect screen(0, 0, Backend().ScreenWidth(), Backend().ScreenHeight());
  QWidget* window = WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->geometry(), screen);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  QWidget* panel = window->childAt(5, 5);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->geometry(),
            QRect(QPoint(0, 0), screen.size()));  // fills, whatever its design size
  EXPECT_TRUE(panel->testAttribute(Qt::WA_NativeWindow));
  const std::uintptr_t handle = form.panel.Handle();
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(handle, static_cast<std::uintptr_t>(panel->winId()));
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(panel, b, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseRelease(panel, b, Qt::NoModifier, QPoint(300, 200));
  }
  ASSERT_EQ(form.presses.size(), 3u);
  EXPECT_EQ(form.presses[2].button, plat::TMouseButton::mbMiddle);
  EXPECT_EQ(form.presses[0].x, 300);

  // Only a press leaves it: the window takes no keyboard input, so no key hides it.
  for (QWidget* target : {window, panel}) {
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Space), int(Qt::Key_Q),
                    int(Qt::Key_F11)}) {
      QTest::keyClick(target, Qt::Key(key));
      QTest::keyClick(target, Qt::Key(key), Qt::AltModifier);
    }
  }
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(window->geometry(), screen);
  EXPECT_EQ(form.presses.size(), 3u);
}

// The form whose window takes the focus is noted, so that a right release on a tray icon can
// bring that one forward; a form that goes is forgotten.
TEST(Forms, TheFormFocusedLastIsNoted) {
  Backend();
  plat::TApplication& app = App();
  TestForm* about = &app.CreateForm<TestForm>();
  VideoLikeForm* video = &app.CreateForm<VideoLikeForm>();
  about->Show();
  EXPECT_TRUE(WaitFor([&] { return app.LastFocused() == about; }));
  video->Show();
  EXPECT_TRUE(WaitFor([&] { return app.LastFocused() == video; }));
  about->BringToFront();
  EXPECT_TRUE(WaitFor([&] { return app.LastFocused() == about; }));
  app.DestroyForm(about);
  EXPECT_EQ(app.LastFocused(), nullptr);
  app.DestroyForm(video);
}

// A form destroyed from inside a handler of its own window must not pull the window out from
// under the event being delivered.
TEST(Forms, DestroyedFromItsOwnHandler) {
  Backend();
  auto form = std::make_unique<VideoLikeForm>();
  form->Show();
  QWidget* window = WindowOf(*form);
  ASSERT_NE(window, nullptr);
  QPointer<QWidget> panel = window->childAt(5, 5);
  ASSERT_TRUE(panel);
  form->panel.OnMouseDown = [&form](plat::TObject*, plat::TMouseButton, plat::TShiftState, int,
                                    int) { form.reset(); };
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_FALSE(form);
  EXPECT_TRUE(WaitFor([&] { return panel.isNull(); }));
}

// ----- timers ------------------------------------------------------------------------------------
TEST(Timers, TickWhileEnabledAndStopWhenDisabled) {
  plat::TForm owner(App());
  plat::TTimer timer(owner);
  int ticks = 0;
  timer.OnTimer = [&](plat::TObject*) {
    if (++ticks == 3) timer.SetEnabled(false);
  };
  timer.SetInterval(10);
  ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
  QTest::qWait(100);
  EXPECT_EQ(ticks, 3);
  timer.SetEnabled(true);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 4; }));
  timer.SetEnabled(false);
}

// ----- tray icons --------------------------------------------------------------------------------
TEST(TrayIcons, NoNotificationAreaIsTheShellsRefusal) {
  Backend();
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
  plat::TForm owner(App());
  plat::TTrayIcon icon(owner);
  icon.Hint = "Play";
  EXPECT_THROW(icon.SetVisible(true), plat::ETrayIconError);
  EXPECT_FALSE(icon.Visible());
}

// ----- menus -------------------------------------------------------------------------------------
class MenuData : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend();
    images.Images.assign(3, plat::TBitmap(16, 16, 0xFF00FF00));
    a.Caption = "&New Playlist";
    a.ImageIndex = 0;
    sep1.Caption = "-";
    sep2.Caption = "-";
    hidden.Caption = "Hidden";
    hidden.Visible = false;
    off.Caption = "(NoSong)";
    off.Enabled = false;
    off.ImageIndex = 7;  // beyond the list: no picture, no crash
    checked.Caption = "&1. a&b.mp3";
    checked.Checked = true;
    checked.ImageIndex = -1;
    sub.Caption = "&Remove Song";
    sub.ImageIndex = 1;
    sub.Enabled = false;
    r1.Caption = "&1. a&b.mp3";
    r2.Caption = "&2. c.wav";
    r2.Visible = false;
    sub.Items = {&r1, &r2};
    menu.Images = &images;
    menu.Items = {&a, &sep1, &hidden, &sep2, &off, &checked, &sub};
  }
  plat::TForm owner{App()};
  plat::TImageList images{owner};
  plat::TMenuItem a{owner}, sep1{owner}, hidden{owner}, sep2{owner}, off{owner}, checked{owner},
      sub{owner}, r1{owner}, r2{owner};
  plat::TPopupMenu menu{owner};
};

TEST_F(MenuData, BuiltFromTheItems) {
  QMenu qmenu;
  std::vector<std::pair<QAction*, plat::TMenuItem*>> picks;
  BuildMenu(qmenu, menu.Items, menu.Images, picks);
  const QList<QAction*> acts = qmenu.actions();
  // Hidden items are left out; two separators in a row stay two.
  ASSERT_EQ(acts.size(), 6);
  EXPECT_EQ(acts[0]->text(), "&New Playlist");
  EXPECT_FALSE(acts[0]->icon().isNull());
  EXPECT_FALSE(acts[0]->isCheckable());
  EXPECT_TRUE(acts[1]->isSeparator());
  EXPECT_TRUE(acts[2]->isSeparator());
  EXPECT_FALSE(acts[3]->isEnabled());
  EXPECT_TRUE(acts[3]->icon().isNull());
  EXPECT_EQ(acts[4]->text(), "&1. a&b.mp3");  // as given: the file name's "&" is not doubled
  EXPECT_TRUE(acts[4]->isCheckable());
  EXPECT_TRUE(acts[4]->isChecked());
  EXPECT_TRUE(acts[4]->icon().isNull());
  ASSERT_NE(acts[5]->menu(), nullptr);
  EXPECT_FALSE(acts[5]->isEnabled());
  EXPECT_FALSE(acts[5]->icon().isNull());
  ASSERT_EQ(acts[5]->menu()->actions().size(), 1);
  EXPECT_EQ(acts[5]->menu()->actions()[0]->text(), "&1. a&b.mp3");
  // Only real items can be picked, each mapping to its own data.
  ASSERT_EQ(picks.size(), 4u);
  EXPECT_EQ(picks[0].second, &a);
  EXPECT_EQ(picks[3].second, &r1);
}

TEST_F(MenuData, PopupReturnsThePickOrNothing) {
  // Either button picks an item: the release over it does.
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    WhenWaiting([button] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(popup, nullptr);
      QAction* item = popup->actions()[4];
      QTest::mouseClick(popup, button, Qt::NoModifier, popup->actionGeometry(item).center());
    });
    EXPECT_EQ(Backend().ShowPopupMenu(menu, 10, 10), &checked);
  }

  // A disabled item picks nothing; closing the menu picks nothing.
  WhenWaiting([] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QAction* item = popup->actions()[3];
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(item).center());
    if (popup->isVisible()) popup->close();
  });
  EXPECT_EQ(Backend().ShowPopupMenu(menu, 10, 10), nullptr);
}

}  // namespace
}  // namespace brellow::qt::testing
