// MPRIS2 on D-Bus for the remote control. Commands are queued to the event loop rather than run
// inside the D-Bus call: a command may open a message box (a missing song), and the caller must
// get its answer at once, not when the box is closed. The change a command makes is announced
// by the remote control as soon as its handler is done.
//
// The object answers its messages itself (a virtual object) instead of through Qt's adaptors:
// the adaptors convert whatever a client sets into the property's type (a string "no" became
// Shuffle on) and answer a failed conversion with an internal error. Here every call is checked
// against the one table below, which also writes the introspection data, so what the object
// says it takes and what it takes cannot drift apart.
#include "platform/qt/QtMpris.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {

namespace {

using plat::TPlaybackStatus;
using plat::TRemoteCommand;
using plat::TRemoteState;

constexpr const char* RootInterface = "org.mpris.MediaPlayer2";
constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// D-Bus's own error names, which every client library knows.
constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* NotSupported = "org.freedesktop.DBus.Error.NotSupported";
constexpr const char* UnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* UnknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr const char* UnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* PropertyReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";

QString StatusText(TPlaybackStatus status) {
  switch (status) {
    case TPlaybackStatus::Playing:
      return QStringLiteral("Playing");
    case TPlaybackStatus::Paused:
      return QStringLiteral("Paused");
    case TPlaybackStatus::Stopped:
      break;
  }
  return QStringLiteral("Stopped");
}

// What a Set asks for: nothing when the value is refused (the error says why), otherwise the
// work to queue, which may be none.
struct Refusal {
  const char* error;
  QString text;
};
using Setter = std::function<std::optional<Refusal>(const QVariant&, std::function<void()>&)>;

struct Property {
  const char* interface;
  const char* name;
  const char* signature;  // the D-Bus type it is read and written as
  std::function<QVariant()> read;
  Setter write;  // empty: read-only
};

// A method: its arguments' D-Bus types and names, and what it does. `run` answers the call's
// error when it refuses it, and otherwise leaves the work to queue in `later`.
struct Method {
  const char* interface;
  const char* name;
  std::vector<std::pair<const char*, const char*>> args;  // (signature, name)
  std::function<std::optional<Refusal>(std::function<void()>&)> run;
};

// The D-Bus type a value arrived as, in D-Bus's letters, for error messages.
QString ArrivedAs(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      return QStringLiteral("b");
    case QMetaType::UChar:
      return QStringLiteral("y");
    case QMetaType::Short:
      return QStringLiteral("n");
    case QMetaType::UShort:
      return QStringLiteral("q");
    case QMetaType::Int:
      return QStringLiteral("i");
    case QMetaType::UInt:
      return QStringLiteral("u");
    case QMetaType::LongLong:
      return QStringLiteral("x");
    case QMetaType::ULongLong:
      return QStringLiteral("t");
    case QMetaType::Double:
      return QStringLiteral("d");
    case QMetaType::QString:
      return QStringLiteral("s");
    default:
      break;
  }
  if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) return QStringLiteral("o");
  if (value.metaType() == QMetaType::fromType<QDBusVariant>()) return QStringLiteral("v");
  return QStringLiteral("a container");
}

// The value a Set carries must be exactly the property's type: no conversion, since a client
// that sends the wrong type has made a mistake we should tell it about.
std::optional<Refusal> WrongType(const QVariant& value, QMetaType want, const char* name,
                                 const char* signature) {
  if (value.metaType() == want) return std::nullopt;
  return Refusal{InvalidArgs, QStringLiteral("%1 takes the type '%2', not '%3'")
                                  .arg(QLatin1String(name), QLatin1String(signature),
                                       ArrivedAs(value))};
}

class MprisObject final : public QDBusVirtualObject {
 public:
  MprisObject(plat::TRemoteControl& remote, const MprisNames& names)
      : remote_(remote), names_(names) {
    BuildProperties();
    BuildMethods();
  }

  QVariantMap Metadata() const {
    return MprisMetadata(remote_.State(), remote_.Length(), names_.trackRoot);
  }

  QString introspect(const QString&) const override {
    QString xml;
    for (const char* interface : {RootInterface, PlayerInterface}) {
      xml += QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(interface));
      for (const Method& m : methods_) {
        if (qstrcmp(m.interface, interface) != 0) continue;
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(m.name));
        for (const auto& [signature, name] : m.args)
          xml += QStringLiteral("      <arg type=\"%1\" name=\"%2\" direction=\"in\"/>\n")
                     .arg(QLatin1String(signature), QLatin1String(name));
        xml += QStringLiteral("    </method>\n");
      }
      if (qstrcmp(interface, PlayerInterface) == 0)
        xml += QStringLiteral(
            "    <signal name=\"Seeked\">\n"
            "      <arg type=\"x\" name=\"Position\"/>\n"
            "    </signal>\n");
      for (const Property& p : properties_) {
        if (qstrcmp(p.interface, interface) != 0) continue;
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\"/>\n")
                   .arg(QLatin1String(p.name), QLatin1String(p.signature),
                        p.write ? QStringLiteral("readwrite") : QStringLiteral("read"));
      }
      xml += QStringLiteral("  </interface>\n");
    }
    return xml;
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interface = message.interface();
    // Qt answers Introspect (from introspect() above) and Peer's Ping itself.
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable") ||
        interface == QLatin1String("org.freedesktop.DBus.Peer"))
      return false;
    if (interface == QLatin1String(PropertiesInterface)) {
      Answer(message, bus, PropertiesCall(message));
      return true;
    }
    Answer(message, bus, MethodCall(message));
    return true;
  }

 private:
  static void Answer(const QDBusMessage& call, const QDBusConnection& bus,
                     const QDBusMessage& reply) {
    if (call.isReplyRequired()) bus.send(reply);
  }

  void Later(std::function<void()> work) {
    if (work) QTimer::singleShot(0, this, std::move(work));
  }

  QDBusMessage MethodCall(const QDBusMessage& message) {
    const QString interface = message.interface();
    bool knownInterface = interface.isEmpty();
    for (const Method& m : methods_) {
      // Without an interface the name alone picks the method, as D-Bus allows.
      if (!interface.isEmpty() && interface != QLatin1String(m.interface)) continue;
      knownInterface = true;
      if (message.member() != QLatin1String(m.name)) continue;
      QString signature;
      for (const auto& arg : m.args) signature += QLatin1String(arg.first);
      if (message.signature() != signature)
        return message.createErrorReply(
            QString::fromLatin1(InvalidArgs),
            QStringLiteral("%1 takes (%2), not (%3)")
                .arg(QLatin1String(m.name), signature, message.signature()));
      std::function<void()> later;
      if (const auto refused = m.run(later))
        return message.createErrorReply(QString::fromLatin1(refused->error), refused->text);
      Later(std::move(later));
      return message.createReply();
    }
    if (!knownInterface)
      return message.createErrorReply(QString::fromLatin1(UnknownInterface),
                                      QStringLiteral("No interface %1 here").arg(interface));
    return message.createErrorReply(
        QString::fromLatin1(UnknownMethod),
        QStringLiteral("No method %1 with the signature (%2)")
            .arg(message.member(), message.signature()));
  }

  QDBusMessage PropertiesCall(const QDBusMessage& message) {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    const QString signature = message.signature();
    if (member == QLatin1String("Get")) {
      if (signature != QLatin1String("ss")) return BadArgs(message, "Get takes (ss)");
      const Property* p = Find(args.at(0).toString(), args.at(1).toString());
      if (!p) return Unknown(message, args.at(0).toString(), args.at(1).toString());
      return message.createReply(QVariant::fromValue(QDBusVariant(p->read())));
    }
    if (member == QLatin1String("GetAll")) {
      if (signature != QLatin1String("s")) return BadArgs(message, "GetAll takes (s)");
      const QString interface = args.at(0).toString();
      if (!interface.isEmpty() && !Known(interface)) return Unknown(message, interface, {});
      QVariantMap all;
      for (const Property& p : properties_)
        if (interface.isEmpty() || interface == QLatin1String(p.interface))
          all.insert(QString::fromLatin1(p.name), p.read());
      return message.createReply(QVariant::fromValue(all));
    }
    if (member == QLatin1String("Set")) {
      if (signature != QLatin1String("ssv")) return BadArgs(message, "Set takes (ssv)");
      const Property* p = Find(args.at(0).toString(), args.at(1).toString());
      if (!p) return Unknown(message, args.at(0).toString(), args.at(1).toString());
      if (!p->write)
        return message.createErrorReply(QString::fromLatin1(PropertyReadOnly),
                                        QStringLiteral("%1 is read-only").arg(p->name));
      std::function<void()> later;
      const QVariant value = args.at(2).value<QDBusVariant>().variant();
      if (const auto refused = p->write(value, later))
        return message.createErrorReply(QString::fromLatin1(refused->error), refused->text);
      Later(std::move(later));
      return message.createReply();
    }
    return message.createErrorReply(
        QString::fromLatin1(UnknownMethod),
        QStringLiteral("No method %1 in %2").arg(member, QLatin1String(PropertiesInterface)));
  }

  static QDBusMessage BadArgs(const QDBusMessage& message, const char* text) {
    return message.createErrorReply(QString::fromLatin1(InvalidArgs), QString::fromLatin1(text));
  }

  bool Known(const QString& interface) const {
    return interface == QLatin1String(RootInterface) ||
           interface == QLatin1String(PlayerInterface);
  }

  // An empty interface name searches both: the names are distinct.
  const Property* Find(const QString& interface, const QString& name) const {
    for (const Property& p : properties_)
      if ((interface.isEmpty() || interface == QLatin1String(p.interface)) &&
          name == QLatin1String(p.name))
        return &p;
    return nullptr;
  }

  QDBusMessage Unknown(const QDBusMessage& message, const QString& interface,
                       const QString& name) const {
    if (!interface.isEmpty() && !Known(interface))
      return message.createErrorReply(QString::fromLatin1(UnknownInterface),
                                      QStringLiteral("No interface %1 here").arg(interface));
    return message.createErrorReply(QString::fromLatin1(UnknownProperty),
                                    QStringLiteral("No property %1").arg(name));
  }

  void BuildProperties() {
    auto fixed = [](QVariant value) { return [value] { return value; }; };
    const QVariant yes(true), no(false), one(1.0);
    properties_ = {
        {RootInterface, "CanQuit", "b", fixed(yes), {}},
        {RootInterface, "CanRaise", "b", fixed(no), {}},  // the player has no window to raise
        {RootInterface, "HasTrackList", "b", fixed(no), {}},
        {RootInterface, "Identity", "s", fixed(names_.identity), {}},
        {RootInterface, "DesktopEntry", "s", fixed(names_.desktopEntry), {}},
        {RootInterface, "SupportedUriSchemes", "as", fixed(QStringList{QStringLiteral("file")}),
         {}},
        // The nine kinds the player offers, the same list the .desktop file carries.
        {RootInterface, "SupportedMimeTypes", "as",
         fixed(QString::fromLatin1(BRELLOW_MIME_TYPES).split(QLatin1Char(','), Qt::SkipEmptyParts)),
         {}},

        {PlayerInterface, "PlaybackStatus", "s",
         [this] { return QVariant(StatusText(remote_.State().Status)); }, {}},
        // The playlist always repeats: "Playlist" is the only loop there is.
        {PlayerInterface, "LoopStatus", "s", fixed(QStringLiteral("Playlist")),
         [](const QVariant& value, std::function<void()>&) -> std::optional<Refusal> {
           if (auto wrong = WrongType(value, QMetaType::fromType<QString>(), "LoopStatus", "s"))
             return wrong;
           const QString loop = value.toString();
           if (loop == QLatin1String("Playlist")) return std::nullopt;
           if (loop == QLatin1String("None") || loop == QLatin1String("Track"))
             return Refusal{NotSupported, QStringLiteral("The playlist always repeats")};
           return Refusal{InvalidArgs, QStringLiteral("LoopStatus is None, Track or Playlist")};
         }},
        {PlayerInterface, "Rate", "d", fixed(one),
         [](const QVariant& value, std::function<void()>&) -> std::optional<Refusal> {
           if (auto wrong = WrongType(value, QMetaType::fromType<double>(), "Rate", "d"))
             return wrong;
           if (value.toDouble() == 1.0) return std::nullopt;
           return Refusal{NotSupported, QStringLiteral("Songs play at rate 1.0 only")};
         }},
        {PlayerInterface, "Shuffle", "b", [this] { return QVariant(remote_.State().Shuffle); },
         [this](const QVariant& value, std::function<void()>& later) -> std::optional<Refusal> {
           if (auto wrong = WrongType(value, QMetaType::fromType<bool>(), "Shuffle", "b"))
             return wrong;
           later = [this, on = value.toBool()] { remote_.SetShuffle(on); };
           return std::nullopt;
         }},
        {PlayerInterface, "Metadata", "a{sv}", [this] { return QVariant(Metadata()); }, {}},
        // The volume is the desktop mixer's: a new one is taken and left to it.
        {PlayerInterface, "Volume", "d", fixed(one),
         [](const QVariant& value, std::function<void()>&) {
           return WrongType(value, QMetaType::fromType<double>(), "Volume", "d");
         }},
        // In microseconds; read when asked, since nothing announces its steady growth.
        {PlayerInterface, "Position", "x",
         [this] { return QVariant(qlonglong(remote_.Position() * 1000)); }, {}},
        {PlayerInterface, "MinimumRate", "d", fixed(one), {}},
        {PlayerInterface, "MaximumRate", "d", fixed(one), {}},
        {PlayerInterface, "CanGoNext", "b", [this] { return QVariant(remote_.State().HasSongs); },
         {}},
        {PlayerInterface, "CanGoPrevious", "b",
         [this] { return QVariant(remote_.State().HasSongs); }, {}},
        {PlayerInterface, "CanPlay", "b", fixed(yes), {}},
        {PlayerInterface, "CanPause", "b", fixed(yes), {}},
        {PlayerInterface, "CanSeek", "b", fixed(no), {}},
        {PlayerInterface, "CanControl", "b", fixed(yes), {}},
    };
  }

  void BuildMethods() {
    auto command = [this](TRemoteCommand c) {
      return [this, c](std::function<void()>& later) -> std::optional<Refusal> {
        later = [this, c] { remote_.Command(c); };
        return std::nullopt;
      };
    };
    auto nothing = [](std::function<void()>&) -> std::optional<Refusal> { return std::nullopt; };
    methods_ = {
        {RootInterface, "Raise", {}, nothing},
        {RootInterface, "Quit", {}, command(TRemoteCommand::Quit)},
        {PlayerInterface, "Next", {}, command(TRemoteCommand::Next)},
        {PlayerInterface, "Previous", {}, command(TRemoteCommand::Previous)},
        {PlayerInterface, "Pause", {}, command(TRemoteCommand::Pause)},
        {PlayerInterface, "PlayPause", {}, command(TRemoteCommand::PlayPause)},
        {PlayerInterface, "Stop", {}, command(TRemoteCommand::Stop)},
        {PlayerInterface, "Play", {}, command(TRemoteCommand::Play)},
        // CanSeek is false: a client that seeks anyway is answered and nothing moves.
        {PlayerInterface, "Seek", {{"x", "Offset"}}, nothing},
        {PlayerInterface, "SetPosition", {{"o", "TrackId"}, {"x", "Position"}}, nothing},
        {PlayerInterface, "OpenUri", {{"s", "Uri"}},
         [](std::function<void()>&) -> std::optional<Refusal> {
           // The playlist changes only through the menu.
           return Refusal{NotSupported, QStringLiteral("Songs are added through the player's menu")};
         }},
    };
  }

  plat::TRemoteControl& remote_;
  MprisNames names_;
  std::vector<Property> properties_;
  std::vector<Method> methods_;
};

class MprisPeer final : public plat::IRemotePeer {
 public:
  MprisPeer(plat::TRemoteControl& remote, const QDBusConnection& bus, const MprisNames& names)
      : bus_(bus), busName_(names.busName), object_(remote, names) {}
  ~MprisPeer() override {
    if (!name_.isEmpty()) bus_.unregisterService(name_);
    if (registered_) bus_.unregisterObject(QString::fromLatin1(MprisObjectPath));
  }

  bool Publish() {
    registered_ = bus_.registerVirtualObject(QString::fromLatin1(MprisObjectPath), &object_,
                                             QDBusConnection::SingleNode);
    if (!registered_) return false;
    for (const QString& name :
         {busName_, busName_ + QStringLiteral(".instance") + QString::number(::getpid())}) {
      // Never queued behind another owner, never handed over: a name we do not hold at once is
      // someone else's.
      const auto reply =
          bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
      if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        name_ = name;
        return true;
      }
    }
    return false;
  }

  void Changed(const TRemoteState& before, const TRemoteState& now) override {
    QVariantMap changed;
    if (now.Status != before.Status)
      changed.insert(QStringLiteral("PlaybackStatus"), StatusText(now.Status));
    // The length is known only once the song is open, so a change of status may complete it.
    if (now.Song != before.Song || now.Slot != before.Slot || now.Status != before.Status)
      changed.insert(QStringLiteral("Metadata"), object_.Metadata());
    if (now.HasSongs != before.HasSongs) {
      changed.insert(QStringLiteral("CanGoNext"), now.HasSongs);
      changed.insert(QStringLiteral("CanGoPrevious"), now.HasSongs);
    }
    if (now.Shuffle != before.Shuffle) changed.insert(QStringLiteral("Shuffle"), now.Shuffle);
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(MprisObjectPath),
                                                     QString::fromLatin1(PropertiesInterface),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(PlayerInterface) << changed << QStringList();
    bus_.send(signal);
  }

 private:
  QDBusConnection bus_;
  QString busName_;
  MprisObject object_;
  bool registered_ = false;
  QString name_;
};

// Publishes later; until then there is no client to tell anything.
class DeferredMprisPeer final : public plat::IRemotePeer {
 public:
  DeferredMprisPeer(plat::TRemoteControl& remote, const MprisNames& names) {
    QTimer::singleShot(MprisPublishDelayMs, &context_, [this, &remote, names] {
      if (SessionBusConfigured())
        inner_ = CreateMprisPeer(remote, QDBusConnection::sessionBus(), names);
    });
  }
  void Changed(const TRemoteState& before, const TRemoteState& now) override {
    if (inner_) inner_->Changed(before, now);
  }

 private:
  QObject context_;  // cancels the publishing when the peer goes first
  std::unique_ptr<plat::IRemotePeer> inner_;
};

}  // namespace

MprisNames MprisNamesOf(const TIdentity& identity) {
  const QString bus = FromLocal(identity.BusName);
  return {QStringLiteral("org.mpris.MediaPlayer2.") + bus, FromLocal(identity.Title),
          FromLocal(identity.DesktopId),
          QStringLiteral("/org/") + bus + u'/' + FromLocal(identity.Name)};
}

std::unique_ptr<plat::IRemotePeer> CreateSessionMprisPeer(plat::TRemoteControl& remote,
                                                          const TIdentity& identity) {
  return std::make_unique<DeferredMprisPeer>(remote, MprisNamesOf(identity));
}

bool SessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // The per-user bus that systemd and dbus-broker set up, which libdbus finds by itself.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info {};
  const std::string socket = std::string(runtime) + "/bus";
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::unique_ptr<plat::IRemotePeer> CreateMprisPeer(plat::TRemoteControl& remote,
                                                   const QDBusConnection& bus,
                                                   const MprisNames& names) {
  if (!bus.isConnected()) return nullptr;
  auto peer = std::make_unique<MprisPeer>(remote, bus, names);
  if (!peer->Publish()) return nullptr;
  return peer;
}

QVariantMap MprisMetadata(const TRemoteState& state, qint64 lengthMs, const QString& trackRoot) {
  QVariantMap metadata;
  if (state.Song.empty()) {
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(NoTrack))));
    return metadata;
  }
  // One object path per playlist slot; a current song that no slot holds (the playlist was
  // replaced under it) gets one of its own.
  const QString track = state.Slot >= 0 ? trackRoot + QStringLiteral("/Slot%1").arg(state.Slot)
                                         : trackRoot + QStringLiteral("/Unlisted");
  metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track)));
  const QString path = FromLocal(state.Song);
  metadata.insert(QStringLiteral("xesam:title"), QFileInfo(path).fileName());
  metadata.insert(QStringLiteral("xesam:url"),
                  QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
  if (lengthMs > 0) metadata.insert(QStringLiteral("mpris:length"), lengthMs * 1000);
  return metadata;
}

}  // namespace brellow::qt
