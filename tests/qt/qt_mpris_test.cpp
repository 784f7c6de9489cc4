// The MPRIS remote on a private session bus of the test's own: the properties a client reads,
// what each method asks of the player (a scripted one here), and the PropertiesChanged signals,
// received over the bus by a second connection as any desktop client receives them.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <QXmlStreamReader>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/untMain.h"
#include "platform/RemoteControl.h"
#include "platform/qt/QtMpris.h"
#include "tests/qt/MprisSpy.h"
#include "tests/qt/QtTestSupport.h"

namespace brellow::qt {

namespace {

using plat::TPlaybackStatus;
using plat::TRemoteCommand;
using plat::TRemoteState;
using testing::WaitFor;

// Interface names passed as the D-Bus interface of each call: MPRIS root, MPRIS player, and the
// standard Properties interface.
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// The program's own names on the bus.
const MprisNames& Names() {
  // A function-local static, computed from ProgramIdentity on the first call and then shared by
  // every test in the run.
  static const MprisNames names = MprisNamesOf(ProgramIdentity());
  return names;
}

// A dbus-daemon of the test's own, so nothing here touches the desktop's bus.
class PrivateBus {
 public:
  // Starts a forked dbus-daemon and reads its stdout, where both address and pid are printed. The
  // first line is taken as the address and the second as the pid. If popen fails or a line is
  // missing, the fields stay empty or zero, Running() is false, and every SetUp fails.
  PrivateBus() {
    FILE* out =
        popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char line[512];
    // trimmed drops the trailing newline, which would otherwise be part of the address handed to
    // connectToBus.
    if (fgets(line, sizeof line, out)) address_ = QString::fromLatin1(line).trimmed();
    // atoi gives 0 for a line that is not a number, which Running() treats as not started.
    if (fgets(line, sizeof line, out)) pid_ = std::atoi(line);
    // pclose waits only for the launching process; with --fork the daemon keeps running until the
    // destructor signals it.
    pclose(out);
  }
  ~PrivateBus() {
    // SIGTERM is sent only when a pid was read, so a failed start kills nothing.
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  const QString& Address() const { return address_; }
  // Both are needed: the address to connect and the pid to stop the daemon afterwards.
  bool Running() const { return !address_.isEmpty() && pid_ > 0; }

 private:
  QString address_;
  int pid_ = 0;
};

// What the scripted player answers, and what was asked of it.
struct ScriptedPlayer {
  // Returned as it stands by OnReadState at each read, so a test changes this and the next Get or
  // Refresh sees it.
  TRemoteState state;
  qint64 positionMs = 0;
  // -1 means no known length; Metadata then leaves out mpris:length.
  qint64 lengthMs = -1;
  // Every command the remote passed on, in order; tests clear it and wait until it fills.
  std::vector<TRemoteCommand> commands;
  // Each Shuffle value a client set, in order; refused Sets must leave it empty.
  std::vector<bool> shuffleRequests;
};

class MprisTest : public ::testing::Test {
 protected:
  // Runs once per suite. Backend comes first so the application object exists before any D-Bus
  // object is made, and one daemon is then shared by all tests of the suite.
  static void SetUpTestSuite() {
    testing::Backend();  // the application object the remote's events run under
    bus_ = new PrivateBus();
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(bus_->Running()) << "dbus-daemon did not start";
    // Each test connects under names of its own. Qt returns an already existing connection of the
    // same name from connectToBus, so reusing a name could hand back the previous test's
    // connection.
    static int serial = 0;
    ++serial;
    serviceName_ = QStringLiteral("mpris-service-%1").arg(serial);
    clientName_ = QStringLiteral("mpris-client-%1").arg(serial);
    // std::optional because QDBusConnection has no default constructor, so the connections are
    // built here and reset in TearDown.
    service_.emplace(QDBusConnection::connectToBus(bus_->Address(), serviceName_));
    client_.emplace(QDBusConnection::connectToBus(bus_->Address(), clientName_));
    ASSERT_TRUE(service_->isConnected());
    ASSERT_TRUE(client_->isConnected());
  }
  void TearDown() override {
    // The remote was created on `service_`, so it goes first, then the connection objects.
    // disconnectFromBus then closes the named connections, which dropping the objects alone does
    // not do.
    remote_.reset();
    service_.reset();
    client_.reset();
    QDBusConnection::disconnectFromBus(serviceName_);
    QDBusConnection::disconnectFromBus(clientName_);
  }

  // The remote on the service connection, answering from `player_`.
  void Publish() {
    // Builds the remote with an MPRIS peer on the service connection under the program's names.
    // The callbacks below then read from and record into `player_`.
    remote_.emplace(testing::App(), [this](plat::TRemoteControl& r) {
      return CreateMprisPeer(r, *service_, Names());
    });
    remote_->OnReadState = [this] { return player_.state; };
    remote_->OnReadPosition = [this] { return player_.positionMs; };
    remote_->OnReadLength = [this] { return player_.lengthMs; };
    remote_->OnCommand = [this](TRemoteCommand c) { player_.commands.push_back(c); };
    remote_->OnSetShuffle = [this](bool on) { player_.shuffleRequests.push_back(on); };
    remote_->Refresh();  // announce the starting state now, before a client listens
  }

  // Sends a method call from the client connection to the program's bus name and object path, with
  // a 5000 ms timeout. The returned message is either the reply or the error.
  QDBusMessage Call(const QString& interface, const QString& method,
                    const QVariantList& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        Names().busName, QString::fromLatin1(MprisObjectPath), interface, method);
    message.setArguments(args);
    // The service runs on this thread: wait with the event loop running.
    return client_->call(message, QDBus::BlockWithGui, 5000);
  }
  // Properties.Get replies with a variant wrapped as QDBusVariant, which is unwrapped here. On an
  // error the reply has no arguments, so an invalid QVariant is returned after the failed
  // expectation, rather than reading past the end.
  QVariant Get(const QString& interface, const QString& property) {
    const QDBusMessage reply = Call(Properties, QStringLiteral("Get"), {interface, property});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    if (reply.arguments().isEmpty()) return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
  }
  QVariantMap Metadata() {
    // The a{sv} map arrives as a QDBusArgument, and qdbus_cast turns it into a QVariantMap.
    return qdbus_cast<QVariantMap>(Get(Player, QStringLiteral("Metadata")));
  }
  void Set(const QString& property, const QVariant& value) {
    // Properties.Set wants its value as a variant, so it is wrapped in QDBusVariant. The "Set
    // without the variant" case below shows an unwrapped value is answered with InvalidArgs.
    const QDBusMessage reply = Call(Properties, QStringLiteral("Set"),
                                    {Player, property, QVariant::fromValue(QDBusVariant(value))});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  void Listen(PropertiesSpy& spy) {
    // An empty service matches PropertiesChanged from any sender on the object path; the spy's
    // Changed slot records each signal.
    ASSERT_TRUE(client_->connect(QString(), QString::fromLatin1(MprisObjectPath), Properties,
                                 QStringLiteral("PropertiesChanged"), &spy,
                                 SLOT(Changed(QString, QVariantMap, QStringList))));
    // A round trip, so that the match rule is in place before anything changes.
    Get(Root, QStringLiteral("Identity"));
  }

  // One pointer for the suite, set in SetUpTestSuite and used by every test's SetUp.
  static inline PrivateBus* bus_ = nullptr;
  QString serviceName_, clientName_;
  std::optional<QDBusConnection> service_, client_;
  // Fresh for each test, since gtest builds a new fixture per test.
  ScriptedPlayer player_;
  std::optional<plat::TRemoteControl> remote_;
};

TEST_F(MprisTest, RootPropertiesDescribeTheProgram) {
  // The names media keys, playerctl and the shell's controls know the program by.
  EXPECT_EQ(Names().busName, QStringLiteral("org.mpris.MediaPlayer2.quenloft"));
  EXPECT_EQ(Names().trackRoot, QStringLiteral("/org/quenloft/Brellow"));
  Publish();
  EXPECT_EQ(Get(Root, QStringLiteral("Identity")).toString(), QStringLiteral("Quenloft"));
  EXPECT_EQ(Get(Root, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("quenloft"));
  EXPECT_TRUE(Get(Root, QStringLiteral("CanQuit")).toBool());
  EXPECT_FALSE(Get(Root, QStringLiteral("CanRaise")).toBool());
  EXPECT_FALSE(Get(Root, QStringLiteral("HasTrackList")).toBool());
  EXPECT_EQ(Get(Root, QStringLiteral("SupportedUriSchemes")).toStringList(),
            QStringList{QStringLiteral("file")});
  const QStringList mimeTypes = Get(Root, QStringLiteral("SupportedMimeTypes")).toStringList();
  // Exactly the compile-time comma-separated list, in the same order, not only the same set.
  EXPECT_EQ(mimeTypes, QString::fromLatin1(BRELLOW_MIME_TYPES).split(QLatin1Char(',')));
  // One at least for each of the nine extensions' families.
  for (const char* type : {"audio/x-wav", "audio/midi", "audio/mpeg", "audio/mp2", "audio/x-mod",
                           "video/x-msvideo", "video/mpeg"})
    EXPECT_TRUE(mimeTypes.contains(QString::fromLatin1(type))) << type;
}

TEST_F(MprisTest, PlayerPropertiesFollowThePlayer) {
  Publish();
  struct Case {
    TPlaybackStatus status;
    const char* text;
  };
  for (const Case& c :
       {Case{TPlaybackStatus::Playing, "Playing"}, Case{TPlaybackStatus::Paused, "Paused"},
        Case{TPlaybackStatus::Stopped, "Stopped"}}) {
    // OnReadState reads `player_` at call time, so each Get sees the status set just before it.
    player_.state.Status = c.status;
    EXPECT_EQ(Get(Player, QStringLiteral("PlaybackStatus")).toString(),
              QString::fromLatin1(c.text));
  }

  player_.state.HasSongs = false;
  EXPECT_FALSE(Get(Player, QStringLiteral("CanGoNext")).toBool());
  EXPECT_FALSE(Get(Player, QStringLiteral("CanGoPrevious")).toBool());
  player_.state.HasSongs = true;
  EXPECT_TRUE(Get(Player, QStringLiteral("CanGoNext")).toBool());
  EXPECT_TRUE(Get(Player, QStringLiteral("CanGoPrevious")).toBool());

  player_.state.Shuffle = true;
  EXPECT_TRUE(Get(Player, QStringLiteral("Shuffle")).toBool());

  // 1234 ms is sent as 1234000 µs, as an int64; the D-Bus type is checked as well as the value.
  player_.positionMs = 1234;
  const QVariant position = Get(Player, QStringLiteral("Position"));
  EXPECT_EQ(position.userType(), QMetaType::LongLong);
  EXPECT_EQ(position.toLongLong(), 1234000);

  // Fixed whatever the player does.
  EXPECT_EQ(Get(Player, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
  // Reported as 1.0 whatever the player does; the Set tests below show values other than 1.0 are
  // refused.
  EXPECT_EQ(Get(Player, QStringLiteral("Rate")).toDouble(), 1.0);
  EXPECT_EQ(Get(Player, QStringLiteral("Volume")).toDouble(), 1.0);
  for (const char* yes : {"CanPlay", "CanPause", "CanControl"})
    EXPECT_TRUE(Get(Player, QString::fromLatin1(yes)).toBool()) << yes;
  EXPECT_FALSE(Get(Player, QStringLiteral("CanSeek")).toBool());
}

TEST_F(MprisTest, MetadataNamesTheCurrentSongBySlot) {
  Publish();
  // Before any song, the trackid is the standard NoTrack path and no title is given.
  QVariantMap metadata = Metadata();
  EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
            QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
  EXPECT_FALSE(metadata.contains(QStringLiteral("xesam:title")));

  player_.state.Song = "/music/a folder/Song #1.mp3";
  player_.state.Slot = 3;
  player_.lengthMs = 61500;
  metadata = Metadata();
  const QVariant trackId = metadata.value(QStringLiteral("mpris:trackid"));
  EXPECT_EQ(trackId.userType(), qMetaTypeId<QDBusObjectPath>());
  // The trackid is trackRoot plus "/Slot" and the slot number: slot 3 gives ".../Slot3". It is
  // sent as an object path, not a string.
  EXPECT_EQ(trackId.value<QDBusObjectPath>().path(), QStringLiteral("/org/quenloft/Brellow/Slot3"));
  EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(),
            QStringLiteral("Song #1.mp3"));
  // The title is the file name alone. The URL is a file URL with the space encoded as %20 and the
  // '#' as %23.
  EXPECT_EQ(metadata.value(QStringLiteral("xesam:url")).toString(),
            QStringLiteral("file:///music/a%20folder/Song%20%231.mp3"));
  const QVariant length = metadata.value(QStringLiteral("mpris:length"));
  EXPECT_EQ(length.userType(), QMetaType::LongLong);
  // 61500 ms becomes 61500000 µs, again as int64.
  EXPECT_EQ(length.toLongLong(), 61500000);

  // Another slot is another track; a song no slot holds, and a length not known.
  player_.state.Slot = 0;
  EXPECT_EQ(Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
            QStringLiteral("/org/quenloft/Brellow/Slot0"));
  // Slot -1 gives the Unlisted trackid. Length -1 drops mpris:length, while the title still comes
  // from Song.
  player_.state.Slot = -1;
  player_.lengthMs = -1;
  metadata = Metadata();
  EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
            QStringLiteral("/org/quenloft/Brellow/Unlisted"));
  EXPECT_FALSE(metadata.contains(QStringLiteral("mpris:length")));
  EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(),
            QStringLiteral("Song #1.mp3"));
}

TEST_F(MprisTest, EachMethodAsksThePlayerForItsCommand) {
  Publish();
  struct Case {
    QString interface;
    const char* method;
    TRemoteCommand command;
  };
  const Case cases[] = {
      {Player, "Next", TRemoteCommand::Next},   {Player, "Previous", TRemoteCommand::Previous},
      {Player, "Pause", TRemoteCommand::Pause}, {Player, "PlayPause", TRemoteCommand::PlayPause},
      {Player, "Stop", TRemoteCommand::Stop},   {Player, "Play", TRemoteCommand::Play},
      {Root, "Quit", TRemoteCommand::Quit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Cleared per case, so the comparison below sees only this call's command.
    player_.commands.clear();
    const QDBusMessage reply = Call(c.interface, QString::fromLatin1(c.method));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Waits for the command to arrive, and then requires exactly one command, the matching one.
    ASSERT_TRUE(WaitFor([&] { return !player_.commands.empty(); }));
    EXPECT_EQ(player_.commands, std::vector<TRemoteCommand>{c.command});
  }
}

TEST_F(MprisTest, WritablePropertiesTheProgramIgnoresOrPasses) {
  Publish();
  Set(QStringLiteral("Shuffle"), true);
  Set(QStringLiteral("Shuffle"), false);
  // Both Sets reach the player, in the order sent.
  ASSERT_TRUE(WaitFor([&] { return player_.shuffleRequests.size() == 2; }));
  EXPECT_EQ(player_.shuffleRequests, (std::vector<bool>{true, false}));

  // The loop and the rate the player has are taken; the volume is the desktop mixer's.
  Set(QStringLiteral("LoopStatus"), QStringLiteral("Playlist"));
  Set(QStringLiteral("Rate"), 1.0);
  Set(QStringLiteral("Volume"), 0.25);
  EXPECT_EQ(Get(Player, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
  EXPECT_EQ(Get(Player, QStringLiteral("Rate")).toDouble(), 1.0);
  EXPECT_EQ(Get(Player, QStringLiteral("Volume")).toDouble(), 1.0);

  // Seeking is not offered, and neither is opening a song from outside the menu.
  EXPECT_EQ(Call(Player, QStringLiteral("Seek"), {qlonglong(5000000)}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(
      Call(Player, QStringLiteral("SetPosition"),
           {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/quenloft/Brellow/Slot0"))),
            qlonglong(0)})
          .type(),
      QDBusMessage::ReplyMessage);
  const QDBusMessage open =
      Call(Player, QStringLiteral("OpenUri"), {QStringLiteral("file:///x.mp3")});
  EXPECT_EQ(open.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(open.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
  // Lets any queued work run, so a command or shuffle request sent late would still show up in the
  // checks below.
  QApplication::processEvents();
  EXPECT_TRUE(player_.commands.empty());
  EXPECT_EQ(player_.shuffleRequests.size(), 2u);
}

// A value of the wrong D-Bus type is the client's mistake and is answered as one; a value of the
// right type the player cannot follow is refused as unsupported. Neither reaches the player.
TEST_F(MprisTest, SettersRefuseWrongTypesAndUnsupportedValues) {
  Publish();
  const char* invalid = "org.freedesktop.DBus.Error.InvalidArgs";
  const char* unsupported = "org.freedesktop.DBus.Error.NotSupported";
  struct Case {
    const char* property;
    QVariant value;
    const char* error;
  };
  // A wrong D-Bus type, including a variant nested in the variant and a wrongly cased name, gives
  // InvalidArgs. A correct type with a value other than the fixed ones (LoopStatus "Playlist",
  // Rate 1.0) gives NotSupported.
  const Case cases[] = {
      // Shuffle is a boolean and nothing else, however truthy or falsy the value looks.
      {"Shuffle", QStringLiteral("no"), invalid},
      {"Shuffle", QStringLiteral("false"), invalid},
      {"Shuffle", QStringLiteral(""), invalid},
      {"Shuffle", qint32(2), invalid},
      {"Shuffle", qint32(0), invalid},
      {"Shuffle", QVariant::fromValue(uchar(1)), invalid},
      {"Shuffle", 1.0, invalid},
      {"Shuffle", QVariant::fromValue(QDBusVariant(true)), invalid},  // a variant in the variant
      {"Shuffle", QStringList{QStringLiteral("true")}, invalid},
      {"Volume", QStringLiteral("0.5"), invalid},
      {"Volume", qint32(1), invalid},
      {"Rate", QStringLiteral("1.0"), invalid},
      {"Rate", qint32(1), invalid},
      {"LoopStatus", true, invalid},
      {"LoopStatus", QStringLiteral("playlist"), invalid},  // not one of the three names
      {"LoopStatus", QStringLiteral("Track"), unsupported},
      {"LoopStatus", QStringLiteral("None"), unsupported},
      {"Rate", 2.0, unsupported},
      {"Rate", 0.5, unsupported},
      {"Rate", 0.0, unsupported},
      // Not writable at all, or not there.
      {"PlaybackStatus", QStringLiteral("Playing"), "org.freedesktop.DBus.Error.PropertyReadOnly"},
      {"CanSeek", true, "org.freedesktop.DBus.Error.PropertyReadOnly"},
      {"Speed", 1.0, "org.freedesktop.DBus.Error.UnknownProperty"},
  };
  for (const Case& c : cases) {
    // Names the property, the value and its Qt type, since several cases share a property and
    // differ only in type.
    SCOPED_TRACE(std::string(c.property) + " = " + c.value.toString().toStdString() + " (" +
                 c.value.metaType().name() + ")");
    const QDBusMessage reply =
        Call(Properties, QStringLiteral("Set"),
             {Player, QString::fromLatin1(c.property), QVariant::fromValue(QDBusVariant(c.value))});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QString::fromLatin1(c.error)) << reply.errorMessage().toStdString();
  }
  // Nothing changed and nothing was asked of the player.
  QApplication::processEvents();
  EXPECT_TRUE(player_.shuffleRequests.empty());
  EXPECT_TRUE(player_.commands.empty());
  // Shuffle stays at the default false of `player_.state`, and the fixed values stay fixed.
  EXPECT_FALSE(Get(Player, QStringLiteral("Shuffle")).toBool());
  EXPECT_EQ(Get(Player, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
  EXPECT_EQ(Get(Player, QStringLiteral("Rate")).toDouble(), 1.0);
  EXPECT_EQ(Get(Player, QStringLiteral("Volume")).toDouble(), 1.0);
}

// Calls that do not fit: each is answered with D-Bus's error for it, and none runs a command.
TEST_F(MprisTest, CallsThatDoNotFitAreAnsweredWithTheirError) {
  Publish();
  struct Case {
    const char* what;
    QString interface;
    const char* method;
    QVariantList args;
    const char* error;
  };
  const QString nowhere = QStringLiteral("org.example.Nowhere");
  const Case cases[] = {
      {"an argument too many", Player, "Next", {qint32(1)}, "InvalidArgs"},
      {"Quit with an argument", Root, "Quit", {true}, "InvalidArgs"},
      {"Seek by a string", Player, "Seek", {QStringLiteral("5")}, "InvalidArgs"},
      {"a method of the other interface", Root, "Play", {}, "UnknownMethod"},
      {"no such method", Player, "FastForward", {}, "UnknownMethod"},
      {"no such interface", nowhere, "Play", {}, "UnknownInterface"},
      {"Get of no such property", Properties, "Get", {Player, QStringLiteral("Speed")},
       "UnknownProperty"},
      {"Get in no such interface", Properties, "Get", {nowhere, QStringLiteral("Shuffle")},
       "UnknownInterface"},
      {"GetAll of no such interface", Properties, "GetAll", {nowhere}, "UnknownInterface"},
      {"Get with one argument", Properties, "Get", {Player}, "InvalidArgs"},
      {"Set without the variant", Properties, "Set", {Player, QStringLiteral("Shuffle"), true},
       "InvalidArgs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QDBusMessage reply = Call(c.interface, QString::fromLatin1(c.method), c.args);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.") +
                                     QString::fromLatin1(c.error))
        << reply.errorMessage().toStdString();
  }
  QApplication::processEvents();
  EXPECT_TRUE(player_.commands.empty());
  EXPECT_TRUE(player_.shuffleRequests.empty());
}

// What the object says of itself is what it answers: every property introspected is there
// with its type and access, GetAll gives exactly those of each interface, and every method
// introspected can be called with the arguments named.
TEST_F(MprisTest, IntrospectionMatchesTheAnswers) {
  Publish();
  const QDBusMessage reply =
      Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  // The reply's first argument is the introspection XML. Each property element is checked live
  // with Get as it is read, against the interface element seen before it.
  QXmlStreamReader xml(reply.arguments().value(0).toString());
  QString interface;
  std::map<QString, QStringList> properties;  // interface -> names
  QStringList writable, methods;
  while (!xml.atEnd()) {
    // Only opening elements carry the name, type and access attributes used here; everything else
    // is skipped.
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto attributes = xml.attributes();
    const QString name = attributes.value(QStringLiteral("name")).toString();
    if (xml.name() == QLatin1String("interface")) {
      // Property and method elements that follow belong to this interface until the next interface
      // element.
      interface = name;
    } else if (xml.name() == QLatin1String("property")) {
      SCOPED_TRACE(name.toStdString());
      properties[interface].append(name);
      const QVariant value = Get(interface, name);
      // A container arrives still marshalled, and says its own type.
      const char* signature = QDBusMetaType::typeToSignature(value.metaType());
      // Containers such as a{sv} and as arrive as QDBusArgument and give their own signature.
      // Plain values get theirs from their Qt type, and "?" stands in when Qt knows none, so the
      // mismatch shows.
      const QString got = value.metaType() == QMetaType::fromType<QDBusArgument>()
                              ? value.value<QDBusArgument>().currentSignature()
                              : QString::fromLatin1(signature ? signature : "?");
      EXPECT_EQ(got, attributes.value(QStringLiteral("type")).toString());
      if (attributes.value(QStringLiteral("access")) == QLatin1String("readwrite"))
        writable.append(name);
    } else if (xml.name() == QLatin1String("method") && (interface == Root || interface == Player)) {
      methods.append(interface + QLatin1Char('.') + name);
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  writable.sort();
  // Exactly four writable properties; any other readwrite entry fails here.
  EXPECT_EQ(writable, (QStringList{QStringLiteral("LoopStatus"), QStringLiteral("Rate"),
                                   QStringLiteral("Shuffle"), QStringLiteral("Volume")}));
  for (const QString& i : {Root, Player}) {
    SCOPED_TRACE(i.toStdString());
    const QDBusMessage all = Call(Properties, QStringLiteral("GetAll"), {i});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage);
    // GetAll's keys must equal the introspected names, which catches a property answered but not
    // listed, or listed but not answered.
    QStringList keys = qdbus_cast<QVariantMap>(all.arguments().value(0)).keys();
    QStringList listed = properties[i];
    keys.sort();
    listed.sort();
    EXPECT_EQ(keys, listed);
  }
  // Every property and method MPRIS2 asks of a player without a track list.
  const auto names = [](const char* list) {
    QStringList out = QString::fromLatin1(list).split(QLatin1Char(' '));
    out.sort();
    return out;
  };
  properties[Root].sort();
  properties[Player].sort();
  methods.sort();
  EXPECT_EQ(properties[Root], names("CanQuit CanRaise HasTrackList Identity DesktopEntry "
                                    "SupportedUriSchemes SupportedMimeTypes"));
  EXPECT_EQ(properties[Player],
            names("PlaybackStatus LoopStatus Rate Shuffle Metadata Volume Position MinimumRate "
                  "MaximumRate CanGoNext CanGoPrevious CanPlay CanPause CanSeek CanControl"));
  EXPECT_EQ(methods, names("org.mpris.MediaPlayer2.Quit org.mpris.MediaPlayer2.Raise "
                           "org.mpris.MediaPlayer2.Player.Next "
                           "org.mpris.MediaPlayer2.Player.Previous "
                           "org.mpris.MediaPlayer2.Player.Pause "
                           "org.mpris.MediaPlayer2.Player.PlayPause "
                           "org.mpris.MediaPlayer2.Player.Stop org.mpris.MediaPlayer2.Player.Play "
                           "org.mpris.MediaPlayer2.Player.Seek "
                           "org.mpris.MediaPlayer2.Player.SetPosition "
                           "org.mpris.MediaPlayer2.Player.OpenUri"));
}

TEST_F(MprisTest, ChangesArriveAsPropertiesChangedPromptly) {
  // Starts stopped with no song and shuffle off, so each step changes something relative to what
  // Publish announced.
  player_.state = TRemoteState{TPlaybackStatus::Stopped, "", -1, true, false};
  // Publish refreshes before Listen connects, so that starting announcement is not received and
  // the first signal seen belongs to the first step.
  Publish();
  PropertiesSpy spy;
  Listen(spy);

  struct Step {
    const char* name;
    std::function<void(TRemoteState&)> change;
    QStringList keys;  // exactly these properties are announced
  };
  const std::vector<Step> steps = {
      {"song starts",
       [](TRemoteState& s) {
         s.Status = TPlaybackStatus::Playing;
         s.Song = "/music/a.mp3";
         s.Slot = 0;
       },
       {"Metadata", "PlaybackStatus"}},
      {"next song",
       [](TRemoteState& s) {
         s.Song = "/music/b.wav";
         s.Slot = 1;
       },
       {"Metadata"}},
      {"paused",
       [](TRemoteState& s) { s.Status = TPlaybackStatus::Paused; },
       {"Metadata", "PlaybackStatus"}},
      {"shuffle", [](TRemoteState& s) { s.Shuffle = true; }, {"Shuffle"}},
      {"playlist emptied",
       [](TRemoteState& s) { s.HasSongs = false; },
       {"CanGoNext", "CanGoPrevious"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Cleared per step, so `front()` below is this step's first signal.
    spy.received.clear();
    step.change(player_.state);
    // The spy's clock also stamps each received signal, so the difference below is time measured
    // on one clock.
    const qint64 changedAt = spy.clock.elapsed();
    // The change is made by a command, as a desktop client makes it; the signal follows.
    remote_->Command(TRemoteCommand::Next);
    ASSERT_TRUE(WaitFor([&] { return !spy.received.empty(); }));
    // Only the first signal after the change is checked; its keys must be exactly the step's list.
    const PropertiesSpy::Signal& got = spy.received.front();
    EXPECT_EQ(got.interface, Player);
    QStringList keys = got.changed.keys();
    keys.sort();
    EXPECT_EQ(keys, step.keys);
    // Time from the state change to the client receiving the signal. It is recorded in the test
    // output and must not exceed 100 ms.
    const qint64 latency = got.at - changedAt;
    ::testing::Test::RecordProperty(std::string("latency_ms_") + step.name,
                                    static_cast<int>(latency));
    EXPECT_LE(latency, 100) << "PropertiesChanged took " << latency << " ms";
  }
  // The values announced are the new ones.
  spy.received.clear();
  // After the steps the song is still b.wav, so the announced Metadata must carry that title along
  // with the new status.
  player_.state.Status = TPlaybackStatus::Playing;
  remote_->Refresh();
  ASSERT_TRUE(WaitFor([&] { return !spy.received.empty(); }));
  EXPECT_EQ(spy.received[0].changed.value(QStringLiteral("PlaybackStatus")).toString(),
            QStringLiteral("Playing"));
  const QVariantMap metadata =
      qdbus_cast<QVariantMap>(spy.received[0].changed.value(QStringLiteral("Metadata")));
  EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("b.wav"));

  // Nothing changed, nothing announced.
  spy.received.clear();
  remote_->Refresh();
  // The Get reply travels after any signal sent before it, so once it returns an absent signal was
  // really not sent.
  Get(Root, QStringLiteral("Identity"));  // a round trip for any signal to come through
  QApplication::processEvents();
  EXPECT_TRUE(spy.received.empty());
}

TEST_F(MprisTest, ATakenNameGivesWayToAnInstanceName) {
  // Another player already holds the name.
  ASSERT_TRUE(client_->interface()->registerService(Names().busName).isValid());
  Publish();
  // The fallback name is the bus name plus ".instance" and this process's pid.
  const QString instance =
      Names().busName + QStringLiteral(".instance") + QString::number(getpid());
  EXPECT_TRUE(client_->interface()->isServiceRegistered(instance).value());
  // The original name stays with the client that took it; the remote does not take it over.
  EXPECT_EQ(client_->interface()->serviceOwner(Names().busName).value(), client_->baseService());
  // And the name goes with the remote.
  remote_.reset();
  // Waits, because the bus learns of the released name only after the remote is destroyed and the
  // release is processed.
  EXPECT_TRUE(
      WaitFor([&] { return !client_->interface()->isServiceRegistered(instance).value(); }));
}

TEST_F(MprisTest, WithoutABusThereIsNoRemoteAndTheComponentStillAnswers) {
  // A socket path that does not exist, so this connection never connects.
  QDBusConnection nowhere = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/brellow-no-bus"), QStringLiteral("mpris-nowhere"));
  ASSERT_FALSE(nowhere.isConnected());
  // A remote is still built on the unconnected bus, with no MPRIS peer reachable on it.
  plat::TRemoteControl remote(testing::App(), [&](plat::TRemoteControl& r) {
    return CreateMprisPeer(r, nowhere, Names());
  });
  bool commanded = false;
  remote.OnCommand = [&](TRemoteCommand) { commanded = true; };
  remote.OnReadState = [] {
    return TRemoteState{TPlaybackStatus::Playing, "/a.mp3", 0, true, true};
  };
  remote.Refresh();
  remote.Command(TRemoteCommand::Play);
  // Commands still reach OnCommand directly, and Refresh does not fail without a bus.
  EXPECT_TRUE(commanded);
  // Removes the named failed connection, so it does not linger into later tests.
  QDBusConnection::disconnectFromBus(QStringLiteral("mpris-nowhere"));
}

}  // namespace
}  // namespace brellow::qt
