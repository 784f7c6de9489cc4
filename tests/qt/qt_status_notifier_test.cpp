// The tray icons on a StatusNotifier host: the D-Bus surface a panel reads (the items, their
// registration, the exported menu), checked against a watcher of our own on a private session
// bus. Each test process starts its own bus daemon before anything touches D-Bus.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <algorithm>
#include <functional>
#include <map>
#include <cstdio>
#include <string>

#include "platform/qt/QtStatusNotifier.h"
#include "tests/qt/QtTestSupport.h"
#include "tests/qt/SniTestWatcher.h"

namespace brellow::qt::testing {
namespace {

// ----- the private bus ---------------------------------------------------------------------------
// A session bus daemon for this process only: it ends with the process, even one that crashes.
class PrivateBus : public ::testing::Environment {
 public:
  static bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(fds[1], 3);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string address;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    if (address.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }
  void TearDown() override {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  static inline pid_t pid_ = 0;
};

// Generous: the machine running the tests may be busy.
bool WaitLong(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}

// ----- the program's side: five icons and one menu -----------------------------------------------
plat::TBitmap Square(int size, std::uint32_t colour) {
  plat::TBitmap b(size, size, colour);
  b.At(0, 0) = 0x80102030;  // a known first pixel, half transparent
  return b;
}

constexpr int Sizes[] = {16, 22, 24, 32, 48};

// The icons as the program names them, and the Id each item must carry.
struct IconRow {
  const char* name;
  const char* shortName;
  const char* hint;
  const char* id;
};
constexpr IconRow Icons[] = {
    {"trayPrev", "prev", "Previous Song", "quenloft-prev"},
    {"trayPlay", "play", "Play", "quenloft-play"},
    {"trayPause", "pause", "Pause", "quenloft-pause"},
    {"trayStop", "stop", "Stop", "quenloft-stop"},
    {"trayNext", "next", "Next Song", "quenloft-next"},
};

class StatusNotifier : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend();
    client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "test-client");
    ASSERT_TRUE(client.isConnected());
    RegisterDBusMenuTypes();
    RegisterStatusNotifierTypes();

    for (int i = 0; i < 5; ++i) {
      trayImages.Images.push_back(Square(16, 0xFF000000u | std::uint32_t(i)));
      trayImages.OtherSizes.emplace_back();
      for (int size : Sizes) {
        if (size != 16) trayImages.OtherSizes.back().push_back(Square(size, 0xFF00FF00));
      }
    }
    menuImages.Images.assign(2, plat::TBitmap(16, 16, 0xFF0000FF));

    auto count = [this](plat::TObject* s) { clicked.push_back(s); };
    add.Caption = "Add &Song...";
    add.ImageIndex = 0;
    add.OnClick = count;
    sep.Caption = "-";
    remove.Caption = "&Remove Song";
    remove.ImageIndex = 1;
    r1.Tag = 0;
    r2.Tag = 1;
    r1.OnClick = count;
    r2.OnClick = count;
    remove.Items = {&r1, &r2};
    song1.Caption = "&1. rock_&&_roll.mp3";
    song1.OnClick = count;
    song1.Checkable = song2.Checkable = true;
    song2.Tag = 1;
    song2.OnClick = count;
    off.Caption = "(NoSong)";
    off.Enabled = false;
    off.OnClick = count;
    menu.Images = &menuImages;
    menu.Items = {&add, &sep, &remove, &song1, &song2, &off};
    // The refresh, as the program's: the song items follow the playlist and the current song.
    // The preview sets the same data (the program's opening also moves a field of its own).
    menu.OnPopup = [this](plat::TObject*) {
      ++popups;
      ShowState();
    };
    menu.OnPreview = [this](plat::TObject*) { ShowState(); };
    menu.OnPopup(&menu);
    popups = 0;

    for (int i = 0; i < 5; ++i) {
      owned.push_back(std::make_unique<plat::TTrayIcon>(owner));
      icons[i] = owned.back().get();
      plat::TTrayIcon& icon = *icons[i];
      icon.Name = Icons[i].name;
      icon.ShortName = Icons[i].shortName;
      icon.Hint = Icons[i].hint;
      icon.Icons = &trayImages;
      icon.IconIndex = i;
      icon.PopupMenu = &menu;
      icon.OnRestore = [this, i](plat::TObject*) { restored.push_back(i); };
    }
  }
  void TearDown() override {
    for (plat::TTrayIcon* icon : icons) {
      if (icon && icon->Visible()) icon->SetVisible(false);
    }
    QDBusConnection::disconnectFromBus("test-client");
  }

  void ShowState() {
    song2.Visible = songs >= 2;
    song2.Caption = "&2. b.wav";
    r2.Visible = songs >= 2;
    r1.Caption = song1.Caption;
    r2.Caption = song2.Caption;
    remove.Enabled = songs > 0;
    song1.Checked = current == 0;
    song2.Checked = current == 1;
  }
  void ShowAll() {
    for (plat::TTrayIcon* icon : icons) icon->SetVisible(true);
  }
  // Until the program has registered every shown item in its final order.
  static bool Settled(const TestWatcher& watcher, int count = 5) {
    return WaitLong(
        [&] { return Backend().StatusNotifiers().Settled() && watcher.current.size() == count; });
  }
  static QStringList IdsOf(std::initializer_list<int> which) {
    QStringList ids;
    for (int i : which) ids.append(Icons[i].id);
    return ids;
  }

  // A call made the way a host makes it, answered while this thread keeps serving the items.
  QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                    const QString& method, const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    QDBusPendingCall pending = client.asyncCall(call);
    EXPECT_TRUE(WaitLong([&] { return pending.isFinished(); })) << method.toStdString();
    return pending.reply();
  }
  QVariant Property(const QString& service, const QString& name) {
    const QDBusMessage reply = Call(service, ItemPath, "org.freedesktop.DBus.Properties", "Get",
                                    {QStringLiteral("org.kde.StatusNotifierItem"), name});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  QDBusMessage MenuCall(const QString& service, const QString& method, const QVariantList& args) {
    return Call(service, MenuPath, "com.canonical.dbusmenu", method, args);
  }
  DBusMenuLayoutItem Layout(const QString& service) {
    const QDBusMessage reply = MenuCall(service, "GetLayout", {0, -1, QStringList()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    DBusMenuLayoutItem root;
    if (reply.arguments().size() == 2) reply.arguments()[1].value<QDBusArgument>() >> root;
    return root;
  }
  uint Revision(const QString& service) {
    return MenuCall(service, "GetLayout", {0, 0, QStringList()}).arguments().value(0).toUInt();
  }
  static const DBusMenuLayoutItem* Find(const DBusMenuLayoutItem& from, const QString& label) {
    if (from.properties.value("label").toString() == label) return &from;
    for (const DBusMenuLayoutItem& child : from.children) {
      if (const DBusMenuLayoutItem* found = Find(child, label)) return found;
    }
    return nullptr;
  }
  void Click(const QString& service, int id) {
    const QDBusMessage reply =
        MenuCall(service, "Event",
                 {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }

  QDBusConnection client{QString()};
  plat::TForm owner{App()};  // of the components below
  plat::TImageList trayImages{owner}, menuImages{owner};
  plat::TMenuItem add{owner}, sep{owner}, remove{owner}, r1{owner}, r2{owner}, song1{owner},
      song2{owner}, off{owner};
  plat::TPopupMenu menu{owner};
  int songs = 1;
  int current = 0;
  int popups = 0;
  std::vector<plat::TObject*> clicked;
  std::vector<int> restored;
  // Made in SetUp: a tray icon needs the application object.
  std::vector<std::unique_ptr<plat::TTrayIcon>> owned;
  plat::TTrayIcon* icons[5] = {};
};

TEST_F(StatusNotifier, FiveItemsEachWithItsOwnIdentity) {
  TestWatcher watcher;
  ASSERT_TRUE(watcher.Registered());
  ShowAll();
  // Exactly five: Qt's own tray made no items of its own beside ours.
  ASSERT_TRUE(Settled(watcher));
  QApplication::processEvents(QEventLoop::AllEvents, 200);
  ASSERT_EQ(watcher.current.size(), 5);

  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(Icons[i].id);
    const QString service = watcher.current[i];
    // Registered by its object path from a connection of its own, which also holds one bus
    // name of the usual form.
    EXPECT_EQ(watcher.paths[watcher.services.lastIndexOf(service)], "/StatusNotifierItem");
    EXPECT_EQ(service, watcher.senders[watcher.services.lastIndexOf(service)]);
    QStringList names;
    for (const QString& name : client.interface()->registeredServiceNames().value()) {
      if (name.startsWith("org.kde.StatusNotifierItem-") &&
          client.interface()->serviceOwner(name).value() == service) {
        names.append(name);
      }
    }
    EXPECT_EQ(names.size(), 1);
    EXPECT_EQ(Property(service, "Id").toString(), Icons[i].id);
    // The place in the title: a host that sorts by title keeps the order they were shown in.
    EXPECT_EQ(Property(service, "Title").toString(),
              QStringLiteral("Quenloft %1 %2").arg(i + 1).arg(Icons[i].hint));
    EXPECT_EQ(Property(service, "Status").toString(), "Active");
    EXPECT_EQ(Property(service, "Category").toString(), "SystemServices");
    EXPECT_EQ(Property(service, "ItemIsMenu").toBool(), false);
    EXPECT_EQ(Property(service, "Menu").value<QDBusObjectPath>().path(), "/MenuBar");
    SniToolTip tip;
    Property(service, "ToolTip").value<QDBusArgument>() >> tip;
    EXPECT_EQ(tip.title, Icons[i].hint);

    SniIconPixmapList pixmaps;
    Property(service, "IconPixmap").value<QDBusArgument>() >> pixmaps;
    ASSERT_EQ(pixmaps.size(), 5);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(pixmaps[k].width, Sizes[k]);
      EXPECT_EQ(pixmaps[k].height, Sizes[k]);
      ASSERT_EQ(pixmaps[k].bytes.size(), Sizes[k] * Sizes[k] * 4);
      // ARGB, most significant byte first.
      EXPECT_EQ(pixmaps[k].bytes.left(4), QByteArray("\x80\x10\x20\x30", 4));
    }
    // Each icon its own picture: the 16 px one's blue channel is the icon's number.
    EXPECT_EQ(int(pixmaps[0].bytes[7]), i);
  }
}

// Each item registers once, never withdrawn and registered again. A host that places new items
// last gets them first to last; one known to place them first (the shell or panel that owns the
// watcher says which it is) gets them last to first. Either way it shows them in order.
TEST_F(StatusNotifier, EachItemRegistersOnceInTheOrderItsHostKeeps) {
  struct Case {
    const char* alsoOwns;
    bool newFirst;
  };
  const Case cases[] = {{"", false},
                        {"org.gnome.Shell", true},
                        // xfce4-panel's own name, on the panel's connection, not the watcher's
                        {"org.xfce.Panel", false},
                        {"org.example.SomeOtherPanel", false}};
  const QStringList order = IdsOf({0, 1, 2, 3, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alsoOwns);
    {
      TestWatcher watcher(true, QString::fromLatin1(c.alsoOwns));
      ASSERT_TRUE(watcher.Registered());
      ShowAll();
      ASSERT_TRUE(Settled(watcher));
      const auto shown = [&] {
        return c.newFirst ? watcher.ByFirstSight() : watcher.ByRegistration();
      };
      WaitLong([&] { return shown() == order; });
      EXPECT_EQ(shown(), order);
      // Once each: no item left the bus and came back.
      QApplication::processEvents(QEventLoop::AllEvents, 200);
      EXPECT_EQ(watcher.services, watcher.current);
      EXPECT_EQ(watcher.services.size(), 5);
      EXPECT_EQ(StatusNotifierHost::WatcherRule(client).newFirst, c.newFirst);
      for (plat::TTrayIcon* icon : icons) icon->SetVisible(false);
    }
    ASSERT_TRUE(WaitLong([&] { return !client.interface()->isServiceRegistered(WatcherService); }));
  }
}

// While the five register, none of them shows: their pictures are transparent (or, on GNOME
// Shell, their status Passive) until every one is registered and the host has read each; then
// all five show their own pictures together.
TEST_F(StatusNotifier, TheFiveShowTogetherOnceTheHostHasReadEachOne) {
  struct Case {
    const char* alsoOwns;
    bool passive;
  };
  const Case cases[] = {{"", false}, {"org.gnome.Shell", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alsoOwns);
    {
      TestWatcher watcher(true, QString::fromLatin1(c.alsoOwns));
      ASSERT_TRUE(watcher.Registered());
      ShowAll();
      ASSERT_TRUE(WaitLong([&] { return watcher.current.size() == 5; }));
      const QStringList items = watcher.current;
      const auto picture = [&](const QString& service) {
        SniIconPixmapList pixmaps;
        Property(service, "IconPixmap").value<QDBusArgument>() >> pixmaps;
        return pixmaps.value(0).bytes;
      };
      for (const QString& service : items) {
        const QByteArray bytes = picture(service);
        ASSERT_EQ(bytes.size(), 16 * 16 * 4);
        EXPECT_EQ(bytes.count('\0') == bytes.size(), !c.passive);
        EXPECT_EQ(Property(service, "Status").toString(), c.passive ? "Passive" : "Active");
      }
      EXPECT_FALSE(Backend().StatusNotifiers().Settled());
      ASSERT_TRUE(Settled(watcher));
      for (const QString& service : items) {
        EXPECT_EQ(picture(service).left(4), QByteArray("\x80\x10\x20\x30", 4));
        EXPECT_EQ(Property(service, "Status").toString(), "Active");
      }
      for (plat::TTrayIcon* icon : icons) icon->SetVisible(false);
    }
    ASSERT_TRUE(WaitLong([&] { return !client.interface()->isServiceRegistered(WatcherService); }));
  }
}

// The hosts known by the watcher's process (or its parent) or by a bus name beside it.
TEST(StatusNotifierHostRule, KnownHostsByProcessOrBusName) {
  struct Case {
    QStringList processes, names;
    bool newFirst;
    bool paced;
  };
  const Case cases[] = {
      {{"gnome-shell", "gdm-x-session"}, {}, true, false},
      {{"brellow_tests"}, {"org.gnome.Shell"}, true, false},
      {{"wrapper-2.0", "xfce4-panel"}, {}, true, true},
      {{"lxqt-panel", "lxqt-session"}, {}, false, false},
      {{"waybar"}, {"org.xfce.Panel"}, false, false},
      {{}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processes.join(u',').toStdString());
    const StatusNotifierHost::HostRule rule = StatusNotifierHost::RuleFor(c.processes, c.names);
    EXPECT_EQ(rule.newFirst, c.newFirst);
    EXPECT_EQ(rule.paceMs > 0, c.paced);
  }
}

TEST_F(StatusNotifier, WithoutAHostTheItemsRegisterOnceInOrder) {
  TestWatcher watcher(/*withHost=*/false);
  ShowAll();
  ASSERT_TRUE(Settled(watcher));
  QApplication::processEvents(QEventLoop::AllEvents, 200);
  ASSERT_EQ(watcher.services, watcher.current);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Property(watcher.current[i], "Id").toString(), Icons[i].id);
}

TEST_F(StatusNotifier, AboutToShowRefreshesTheMenuBeforeTheHostReadsIt) {
  TestWatcher watcher;
  ShowAll();
  ASSERT_TRUE(Settled(watcher));
  const QString service = watcher.current[2];

  // Complete from the start: the layout read before any AboutToShow holds every item.
  DBusMenuLayoutItem first = Layout(service);
  ASSERT_EQ(first.children.size(), 6);
  EXPECT_NE(Find(first, "_1. rock__&__roll.mp3"), nullptr);

  songs = 2;
  current = 1;
  const int before = popups;
  for (const auto& [method, args] :
       {std::pair<QString, QVariantList>{"AboutToShow", {0}},
        std::pair<QString, QVariantList>{"AboutToShowGroup",
                                         {QVariant::fromValue(QList<int>{0})}}}) {
    SCOPED_TRACE(method.toStdString());
    const QDBusMessage reply = MenuCall(service, method, args);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  EXPECT_EQ(popups, before + 2);

  const DBusMenuLayoutItem root = Layout(service);
  ASSERT_EQ(root.children.size(), 6);
  // Items in the menu's order, each with the data the QMenu would show.
  const QVariantMap addProps = root.children[0].properties;
  EXPECT_EQ(addProps.value("label").toString(), "Add _Song...");
  EXPECT_TRUE(addProps.value("enabled").toBool());
  EXPECT_TRUE(addProps.value("visible").toBool());
  EXPECT_TRUE(addProps.value("icon-data").toByteArray().startsWith("\x89PNG"));
  EXPECT_FALSE(addProps.contains("toggle-type"));
  EXPECT_EQ(root.children[1].properties.value("type").toString(), "separator");

  const DBusMenuLayoutItem& removeItem = root.children[2];
  EXPECT_EQ(removeItem.properties.value("children-display").toString(), "submenu");
  EXPECT_TRUE(removeItem.properties.value("enabled").toBool());
  ASSERT_EQ(removeItem.children.size(), 2);
  EXPECT_TRUE(removeItem.children[1].properties.value("visible").toBool());
  EXPECT_EQ(removeItem.children[1].properties.value("label").toString(), "_2. b.wav");

  const QVariantMap s1 = root.children[3].properties, s2 = root.children[4].properties;
  // Both songs are check-mark items, the one no longer current unchecked; an item that never
  // carries a mark (Add Song, above) has no toggle at all.
  EXPECT_EQ(s1.value("toggle-type").toString(), "checkmark");
  EXPECT_EQ(s1.value("toggle-state"), QVariant(0));
  EXPECT_EQ(s2.value("toggle-type").toString(), "checkmark");
  EXPECT_EQ(s2.value("toggle-state").toInt(), 1);
  EXPECT_TRUE(s2.value("visible").toBool());
  EXPECT_FALSE(s2.contains("icon-data"));  // no picture
  EXPECT_FALSE(root.children[5].properties.value("enabled").toBool());

  // Ids stay the same across refreshes.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(root.children[k].id, first.children[k].id);

  // A depth of 0 gives the parent alone, and a property list only those properties.
  const QDBusMessage shallow =
      MenuCall(service, "GetLayout", {removeItem.id, 0, QStringList{"label"}});
  DBusMenuLayoutItem alone;
  shallow.arguments().value(1).value<QDBusArgument>() >> alone;
  EXPECT_EQ(alone.id, removeItem.id);
  EXPECT_TRUE(alone.children.isEmpty());
  EXPECT_EQ(alone.properties.keys(), QStringList{"label"});
}

TEST_F(StatusNotifier, ClickedRunsTheItemsHandlerAfterTheCallReturns) {
  TestWatcher watcher;
  ShowAll();
  ASSERT_TRUE(Settled(watcher));
  const QString service = watcher.current[0];
  songs = 2;
  ASSERT_EQ(MenuCall(service, "AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
  const DBusMenuLayoutItem root = Layout(service);

  struct Case {
    const char* what;
    int id;
    plat::TMenuItem* expected;  // nullptr: nothing may run
  };
  const Case cases[] = {
      {"top-level item", root.children[0].id, &add},
      {"Remove Song's second entry", root.children[2].children[1].id, &r2},
      {"a song", root.children[4].id, &song2},
      {"disabled item", root.children[5].id, nullptr},
      {"submenu itself", root.children[2].id, nullptr},
      {"separator", root.children[1].id, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicked.clear();
    Click(service, c.id);
    if (c.expected) {
      ASSERT_TRUE(WaitLong([&] { return !clicked.empty(); }));
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      ASSERT_EQ(clicked.size(), 1u);
      EXPECT_EQ(clicked[0], c.expected);  // the Sender: its Tag is the slot
    } else {
      QApplication::processEvents(QEventLoop::AllEvents, 200);
      EXPECT_TRUE(clicked.empty());
    }
  }

  // A hidden item (the second song once the playlist is down to one) cannot be picked.
  songs = 1;
  ASSERT_EQ(MenuCall(service, "AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
  clicked.clear();
  Click(service, root.children[2].children[1].id);
  QApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_TRUE(clicked.empty());

  // An id the menu never gave out is an error, not a pick.
  const QDBusMessage unknown =
      MenuCall(service, "Event",
               {4242, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
  EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
}

TEST_F(StatusNotifier, ActivateIsTheLeftReleaseAndContextMenuTheRightOne) {
  TestWatcher watcher;
  ShowAll();
  ASSERT_TRUE(Settled(watcher));
  for (int i : {3, 0, 4}) {
    ASSERT_EQ(
        Call(watcher.current[i], ItemPath, "org.kde.StatusNotifierItem", "Activate", {0, 0}).type(),
        QDBusMessage::ReplyMessage);
  }
  ASSERT_TRUE(WaitLong([&] { return restored.size() >= 3; }));
  EXPECT_EQ(restored, (std::vector<int>{3, 0, 4}));

  // Neither the secondary button nor the wheel does anything.
  Call(watcher.current[1], ItemPath, "org.kde.StatusNotifierItem", "SecondaryActivate", {0, 0});
  Call(watcher.current[1], ItemPath, "org.kde.StatusNotifierItem", "Scroll",
       {1, QStringLiteral("vertical")});
  QApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(restored.size(), 3u);

  // ContextMenu opens the menu as the right-button release does: refreshed, then shown. Asked
  // again while it is open, it opens no second menu over the first.
  const int before = popups;
  bool shown = false;
  int menusOpen = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!open || shown) return;
    shown = true;
    poll.stop();
    Call(watcher.current[2], ItemPath, "org.kde.StatusNotifierItem", "ContextMenu", {5, 5});
    QApplication::processEvents(QEventLoop::AllEvents, 300);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMenu*>(w) && w->isVisible()) ++menusOpen;
    }
    open->close();
  });
  poll.start(20);
  // Whatever stays open is closed in the end, so that a failure does not hang the test.
  QTimer closeAll;
  QObject::connect(&closeAll, &QTimer::timeout, [] {
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
  });
  closeAll.start(3000);
  Call(watcher.current[1], ItemPath, "org.kde.StatusNotifierItem", "ContextMenu", {5, 5});
  EXPECT_TRUE(WaitLong([&] { return shown; }));
  EXPECT_EQ(menusOpen, 1);
  EXPECT_EQ(popups, before + 1);
  EXPECT_TRUE(restored.size() == 3u);
}

TEST_F(StatusNotifier, ACheckMarkMovingUpdatesPropertiesWithoutANewLayout) {
  TestWatcher watcher;
  ShowAll();
  ASSERT_TRUE(Settled(watcher));
  const QString service = watcher.current[0];
  songs = 2;
  ASSERT_EQ(MenuCall(service, "AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
  const DBusMenuLayoutItem root = Layout(service);

  MenuSignals seen;
  ASSERT_TRUE(client.connect(service, MenuPath, "com.canonical.dbusmenu", "LayoutUpdated", &seen,
                             SLOT(LayoutUpdated(uint, int))));
  ASSERT_TRUE(client.connect(service, MenuPath, "com.canonical.dbusmenu", "ItemsPropertiesUpdated",
                             &seen, SLOT(ItemsPropertiesUpdated(QDBusMessage))));
  // The match rules are in place once a call made after them has been answered.
  Layout(service);

  // The current song moves from the first to the second (a Next): only check marks change.
  current = 1;
  ASSERT_EQ(MenuCall(service, "AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(WaitLong([&] { return !seen.propertyUpdates.isEmpty(); }));
  Layout(service);  // anything sent before this answer has arrived by now
  QApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(seen.layoutUpdates, 0);
  ASSERT_EQ(seen.propertyUpdates.size(), 1);

  const QList<QVariant> args = seen.propertyUpdates[0].arguments();
  ASSERT_EQ(args.size(), 2);
  DBusMenuItemList updated;
  DBusMenuItemKeysList removed;
  args[0].value<QDBusArgument>() >> updated;
  args[1].value<QDBusArgument>() >> removed;
  // Both songs' states change; their toggle type stays, so nothing is removed.
  ASSERT_EQ(updated.size(), 2);
  EXPECT_EQ(updated[0].id, root.children[3].id);
  EXPECT_EQ(updated[0].properties.value("toggle-state"), QVariant(0));
  EXPECT_EQ(updated[1].id, root.children[4].id);
  EXPECT_EQ(updated[1].properties.value("toggle-state"), QVariant(1));
  for (const DBusMenuItem& item : updated) EXPECT_FALSE(item.properties.contains("toggle-type"));
  EXPECT_TRUE(removed.isEmpty());

  // Nothing changed: nothing is sent.
  ASSERT_EQ(MenuCall(service, "AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
  Layout(service);
  QApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(seen.propertyUpdates.size(), 1);
  EXPECT_EQ(seen.layoutUpdates, 0);

  // A new item is a new layout.
  plat::TMenuItem extra(owner);
  extra.Caption = "Extra";
  menu.Items.push_back(&extra);
  ASSERT_EQ(MenuCall(service, "AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(WaitLong([&] { return seen.layoutUpdates == 1; }));
  EXPECT_EQ(Layout(service).children.size(), 7);
  menu.Items.pop_back();
  ASSERT_EQ(MenuCall(service, "AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(WaitLong([&] { return seen.layoutUpdates == 2; }));
}

// A host that never calls AboutToShow (a global menu, a script) still sees the menu of the moment:
// after each event the program handles (a remote's Next, a timer), the items are read through the
// menu's preview and the changes announced, the revision moving on with them. The items
// themselves and the opening's own refresh are left alone.
TEST_F(StatusNotifier, TheMenuFollowsEveryEventWithoutAHostAsking) {
  TestWatcher watcher;
  ShowAll();
  ASSERT_TRUE(Settled(watcher));
  const QString service = watcher.current[1];
  const DBusMenuLayoutItem root = Layout(service);
  ASSERT_EQ(root.children.size(), 6);
  const int song1Id = root.children[3].id, song2Id = root.children[4].id;

  MenuSignals seen;
  ASSERT_TRUE(client.connect(service, MenuPath, "com.canonical.dbusmenu", "LayoutUpdated", &seen,
                             SLOT(LayoutUpdated(uint, int))));
  ASSERT_TRUE(client.connect(service, MenuPath, "com.canonical.dbusmenu", "ItemsPropertiesUpdated",
                             &seen, SLOT(ItemsPropertiesUpdated(QDBusMessage))));
  Layout(service);  // the match rules are in place
  const int popupsBefore = popups;
  // What each update announced, as id -> property -> value.
  const auto announced = [&](int k) {
    DBusMenuItemList updated;
    seen.propertyUpdates[k].arguments().value(0).value<QDBusArgument>() >> updated;
    std::map<int, QVariantMap> byId;
    for (const DBusMenuItem& item : updated) byId[item.id] = item.properties;
    return byId;
  };

  struct Step {
    const char* what;
    std::function<void()> change;
    int song;  // the layout's child checked afterwards (-1: none)
    bool secondSongShown;
  };
  const Step steps[] = {
      {"a second song is added", [this] { songs = 2; }, 0, true},
      {"the current song moves on (Next)", [this] { current = 1; }, 1, true},
      {"the list shrinks to one", [this] { songs = 1; }, 1, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int updatesBefore = int(seen.propertyUpdates.size());
    const uint revisionBefore = Revision(service);
    App().Dispatch(step.change);
    ASSERT_TRUE(WaitLong([&] { return seen.propertyUpdates.size() == updatesBefore + 1; }));
    const DBusMenuLayoutItem now = Layout(service);
    EXPECT_GT(Revision(service), revisionBefore);
    EXPECT_EQ(now.children[3].properties.value("toggle-state").toInt(), step.song == 0 ? 1 : 0);
    EXPECT_EQ(now.children[4].properties.value("toggle-state").toInt(), step.song == 1 ? 1 : 0);
    EXPECT_EQ(now.children[4].properties.value("visible").toBool(), step.secondSongShown);
    EXPECT_EQ(now.children[2].children[1].properties.value("visible").toBool(),
              step.secondSongShown);
    EXPECT_FALSE(announced(updatesBefore).empty());
  }
  // Only what changed goes out: the mark's move names the two songs and nothing else.
  const std::map<int, QVariantMap> move = announced(1);
  EXPECT_EQ(move.size(), 2u);
  EXPECT_EQ(move.at(song1Id).value("toggle-state"), QVariant(0));
  EXPECT_EQ(move.at(song2Id).value("toggle-state"), QVariant(1));

  // No item moved, so no host was told to rebuild; the opening's refresh never ran, and the
  // items keep the data of the last opening (one song, the first checked).
  EXPECT_EQ(seen.layoutUpdates, 0);
  EXPECT_EQ(popups, popupsBefore);
  EXPECT_TRUE(song1.Checked);
  EXPECT_FALSE(song2.Checked);

  // An event that changes nothing sends nothing.
  const int updates = int(seen.propertyUpdates.size());
  App().Dispatch([] {});
  Layout(service);
  QApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(seen.propertyUpdates.size(), updates);

  // A pick goes by what the host was shown: the second song, hidden in the items since the last
  // opening, is shown again and can be picked.
  App().Dispatch([this] { songs = 2; });
  ASSERT_TRUE(Layout(service).children[4].properties.value("visible").toBool());
  clicked.clear();
  Click(service, song2Id);
  ASSERT_TRUE(WaitLong([&] { return !clicked.empty(); }));
  EXPECT_EQ(clicked[0], &song2);
}

// A group call does each distinct id once, a call past the cap is refused whole before any of it
// is done, and neither holds the program: a second client's GetLayout sent meanwhile is answered
// promptly (the bound is generous; a freeze took many seconds).
TEST_F(StatusNotifier, GroupCallsAreBoundedAndNeverStallAnotherClient) {
  TestWatcher watcher;
  ShowAll();
  ASSERT_TRUE(Settled(watcher));
  const QString service = watcher.current[0];
  const int addId = Layout(service).children[0].id;
  QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second");
  ASSERT_TRUE(second.isConnected());

  const auto events = [](int count, int id, const char* what, int dataBytes) {
    DBusMenuEventList list;
    for (int k = 0; k < count; ++k) {
      list.append({id, QString::fromLatin1(what),
                   QDBusVariant(QString(dataBytes, QLatin1Char('x'))), 0u});
    }
    return QVariant::fromValue(list);
  };
  const auto ids = [](int count, int id) { return QVariant::fromValue(QList<int>(count, id)); };
  const int cap = DBusMenuExporter::MaxGroup;
  QStringList manyNames;
  for (int k = 0; k <= DBusMenuExporter::MaxNames; ++k) manyNames.append(QString::number(k));

  struct Case {
    const char* what;
    QString method;
    QVariantList args;
    bool refused;
    int refreshes;
    int clicks;
    // The reply's arguments when answered.
    std::function<void(const QVariantList&)> check;
  };
  const auto noCheck = [](const QVariantList&) {};
  const auto intsOf = [](const QVariant& v) { return qdbus_cast<QList<int>>(v); };
  const Case cases[] = {
      {"AboutToShowGroup: the root named 1,000 times refreshes once", "AboutToShowGroup",
       {ids(1000, 0)}, false, 1, 0,
       [&](const QVariantList& r) {
         EXPECT_LE(intsOf(r.value(0)).size(), 1);
         EXPECT_TRUE(intsOf(r.value(1)).isEmpty());
       }},
      {"AboutToShowGroup: an unknown id named 1,000 times is one error", "AboutToShowGroup",
       {ids(1000, 4242)}, false, 0, 0,
       [&](const QVariantList& r) { EXPECT_EQ(intsOf(r.value(1)), QList<int>{4242}); }},
      {"AboutToShowGroup: the cap is allowed", "AboutToShowGroup", {ids(cap, 0)}, false, 1, 0,
       noCheck},
      {"AboutToShowGroup: one past the cap is refused", "AboutToShowGroup", {ids(cap + 1, 0)},
       true, 0, 0, noCheck},
      {"AboutToShowGroup: 10,000 roots are refused", "AboutToShowGroup", {ids(10000, 0)}, true, 0,
       0, noCheck},
      {"EventGroup: an item clicked 1,000 times is clicked once", "EventGroup",
       {events(1000, addId, "clicked", 0)}, false, 0, 1,
       [&](const QVariantList& r) { EXPECT_TRUE(intsOf(r.value(0)).isEmpty()); }},
      {"EventGroup: unknown ids are each one error", "EventGroup",
       {events(500, 4242, "hovered", 0)}, false, 0, 0,
       [&](const QVariantList& r) { EXPECT_EQ(intsOf(r.value(0)), QList<int>{4242}); }},
      {"EventGroup: 10,000 hovered events are refused", "EventGroup",
       {events(10000, addId, "hovered", 100)}, true, 0, 0, noCheck},
      {"EventGroup: 10,000 clicks are refused, none runs", "EventGroup",
       {events(10000, addId, "clicked", 0)}, true, 0, 0, noCheck},
      {"GetGroupProperties: one item named 1,000 times is one answer", "GetGroupProperties",
       {ids(1000, addId), QStringList{"label"}}, false, 0, 0,
       [&](const QVariantList& r) {
         DBusMenuItemList items;
         r.value(0).value<QDBusArgument>() >> items;
         ASSERT_EQ(items.size(), 1);
         EXPECT_EQ(items[0].id, addId);
         EXPECT_EQ(items[0].properties.keys(), QStringList{"label"});
       }},
      {"GetGroupProperties: 10,000 ids are refused", "GetGroupProperties",
       {ids(10000, addId), QStringList()}, true, 0, 0, noCheck},
      {"GetGroupProperties: too many property names are refused", "GetGroupProperties",
       {ids(1, addId), manyNames}, true, 0, 0, noCheck},
      {"GetLayout: too many property names are refused", "GetLayout", {0, -1, manyNames}, true, 0,
       0, noCheck},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int popupsBefore = popups;
    clicked.clear();
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, MenuPath, "com.canonical.dbusmenu", c.method);
    call.setArguments(c.args);
    QDBusMessage layout =
        QDBusMessage::createMethodCall(service, MenuPath, "com.canonical.dbusmenu", "GetLayout");
    layout << 0 << -1 << QStringList();
    QElapsedTimer clock;
    clock.start();
    QDBusPendingCall big = client.asyncCall(call);
    QDBusPendingCall meanwhile = second.asyncCall(layout);
    qint64 bigMs = -1, meanwhileMs = -1;
    ASSERT_TRUE(WaitLong([&] {
      if (bigMs < 0 && big.isFinished()) bigMs = clock.elapsed();
      if (meanwhileMs < 0 && meanwhile.isFinished()) meanwhileMs = clock.elapsed();
      return bigMs >= 0 && meanwhileMs >= 0;
    }));
    EXPECT_LT(bigMs, 1000);
    EXPECT_LT(meanwhileMs, 1000);
    EXPECT_EQ(meanwhile.reply().type(), QDBusMessage::ReplyMessage);

    const QDBusMessage reply = big.reply();
    if (c.refused) {
      EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
      EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    } else {
      ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
      c.check(reply.arguments());
    }
    if (c.clicks > 0) {
      ASSERT_TRUE(WaitLong([&] { return !clicked.empty(); }));
    }
    QApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(popups - popupsBefore, c.refreshes);
    EXPECT_EQ(int(clicked.size()), c.clicks);
  }
  second = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus("second");
}

// The menu object answers the bus's standard questions as any object does, and a call it does
// not know, or with the wrong arguments, gets the matching error.
TEST_F(StatusNotifier, TheMenuObjectAnswersPropertiesIntrospectionAndWrongCalls) {
  TestWatcher watcher;
  ShowAll();
  ASSERT_TRUE(Settled(watcher));
  const QString service = watcher.current[0];
  const QString properties = "org.freedesktop.DBus.Properties";
  const QString dbusmenu = "com.canonical.dbusmenu";
  struct Case {
    const char* what;
    QString interface;
    QString method;
    QVariantList args;
    QString error;  // empty: answered
    std::function<void(const QVariantList&)> check;
  };
  const auto none = [](const QVariantList&) {};
  const Case cases[] = {
      {"Version", properties, "Get", {dbusmenu, "Version"}, {},
       [](const QVariantList& r) {
         EXPECT_EQ(r.value(0).value<QDBusVariant>().variant(), QVariant(3u));
       }},
      {"all properties", properties, "GetAll", {dbusmenu}, {},
       [](const QVariantList& r) {
         QVariantMap all;
         r.value(0).value<QDBusArgument>() >> all;
         EXPECT_EQ(all.keys(),
                   (QStringList{"IconThemePath", "Status", "TextDirection", "Version"}));
         EXPECT_EQ(all.value("Status").toString(), "normal");
         EXPECT_EQ(all.value("TextDirection").toString(), "ltr");
       }},
      {"an unknown property", properties, "Get", {dbusmenu, "Nope"},
       "org.freedesktop.DBus.Error.InvalidArgs", none},
      {"setting a property", properties, "Set",
       {dbusmenu, "Status", QVariant::fromValue(QDBusVariant(QString("x")))},
       "org.freedesktop.DBus.Error.PropertyReadOnly", none},
      {"introspection", "org.freedesktop.DBus.Introspectable", "Introspect", {}, {},
       [](const QVariantList& r) {
         const QString xml = r.value(0).toString();
         EXPECT_TRUE(xml.contains("<interface name=\"com.canonical.dbusmenu\">"));
         for (const char* name : {"GetLayout", "AboutToShowGroup", "EventGroup",
                                  "ItemsPropertiesUpdated", "LayoutUpdated"}) {
           EXPECT_TRUE(xml.contains(QString("name=\"%1\"").arg(name))) << name;
         }
       }},
      {"an unknown method", dbusmenu, "Nope", {}, "org.freedesktop.DBus.Error.UnknownMethod",
       none},
      {"the wrong arguments", dbusmenu, "AboutToShow", {QString("0")},
       "org.freedesktop.DBus.Error.InvalidArgs", none},
      {"an unknown item", dbusmenu, "GetLayout", {4242, -1, QStringList()},
       "org.freedesktop.DBus.Error.InvalidArgs", none},
      {"an unknown property of an item", dbusmenu, "GetProperty", {0, "nope"},
       "org.freedesktop.DBus.Error.InvalidArgs", none},
      {"a property of an item", dbusmenu, "GetProperty", {0, "children-display"}, {},
       [](const QVariantList& r) {
         EXPECT_EQ(r.value(0).value<QDBusVariant>().variant().toString(), "submenu");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QDBusMessage reply = Call(service, MenuPath, c.interface, c.method, c.args);
    if (c.error.isEmpty()) {
      ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
      c.check(reply.arguments());
    } else {
      EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
      EXPECT_EQ(reply.errorName(), c.error);
    }
  }
}

TEST_F(StatusNotifier, ItemsRegisterAgainWhenTheWatcherComesBack) {
  auto watcher = std::make_unique<TestWatcher>();
  ShowAll();
  ASSERT_TRUE(Settled(*watcher));
  const QStringList first = watcher->current;

  watcher.reset();  // the panel goes away ...
  ASSERT_TRUE(WaitLong([&] { return !client.interface()->isServiceRegistered(WatcherService); }));
  watcher = std::make_unique<TestWatcher>();  // ... and a new one starts
  ASSERT_TRUE(watcher->Registered());
  ASSERT_TRUE(Settled(*watcher));
  EXPECT_EQ(watcher->current, first);  // the same items, in the same order
  const QStringList order = IdsOf({0, 1, 2, 3, 4});
  WaitLong([&] { return watcher->ByRegistration() == order; });
  EXPECT_EQ(watcher->ByRegistration(), order);

  // An icon hidden meanwhile leaves the bus and is not registered again.
  icons[2]->SetVisible(false);
  ASSERT_TRUE(WaitLong([&] { return !client.interface()->isServiceRegistered(first[2]); }));
  watcher.reset();
  watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(Settled(*watcher, 4));
  EXPECT_EQ(watcher->current, (QStringList{first[0], first[1], first[3], first[4]}));
  const QStringList four = IdsOf({0, 1, 3, 4});
  WaitLong([&] { return watcher->ByRegistration() == four; });
  EXPECT_EQ(watcher->ByRegistration(), four);
}

TEST_F(StatusNotifier, WithoutAWatcherQtsTrayIsUsed) {
  ASSERT_FALSE(client.interface()->isServiceRegistered(WatcherService));
  // The offscreen platform has no XEmbed tray either, so Qt's tray refuses the icon: the
  // refusal the program reports. Nothing of ours went on the bus.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_THROW(icons[0]->SetVisible(true), plat::ETrayIconError);
  for (const QString& name : client.interface()->registeredServiceNames().value()) {
    EXPECT_FALSE(name.startsWith("org.kde.StatusNotifierItem")) << name.toStdString();
  }
}

TEST(DBusMenuLabels, MnemonicsBecomeUnderscores) {
  const std::pair<const char*, const char*> cases[] = {
      {"&New Playlist", "_New Playlist"},
      {"E&xit", "E_xit"},
      {"&1. a&&b.mp3", "_1. a&b.mp3"},  // a file name's "&" is doubled in its caption
      {"&2. my_song.wav", "_2. my__song.wav"},
      {"(NoSong)", "(NoSong)"},
      {"trailing&", "trailing"},
      {"", ""},
  };
  for (const auto& [caption, label] : cases) {
    EXPECT_EQ(DBusMenuLabel(caption), QString(label)) << caption;
  }
}

}  // namespace
}  // namespace brellow::qt::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests must not leave a bus daemon behind.
  if (!::testing::GTEST_FLAG(list_tests)) {
    if (!brellow::qt::testing::PrivateBus::Start()) {
      std::fprintf(stderr, "cannot start a private dbus-daemon\n");
      return 1;
    }
    ::testing::AddGlobalTestEnvironment(new brellow::qt::testing::PrivateBus);
    ::testing::AddGlobalTestEnvironment(new brellow::qt::testing::BackendEnvironment);
  }
  return RUN_ALL_TESTS();
}
