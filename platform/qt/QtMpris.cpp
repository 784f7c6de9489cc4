// MPRIS2 on D-Bus for the remote control. Commands are queued to the event loop rather than run
// inside the D-Bus call: a command may open a message box (a missing song), and the caller must
// get its answer at once, not when the box is closed. The change a command makes is announced
// by the remote control as soon as its handler is done.
#include "platform/qt/QtMpris.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <cstdlib>

#include "platform/qt/QtBackendImpl.h"
#include "platform/qt/QtMprisAdaptors.h"

namespace brellow::qt {

namespace {

using plat::TPlaybackStatus;
using plat::TRemoteCommand;
using plat::TRemoteState;

constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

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

class MprisPeer final : public plat::IRemotePeer {
 public:
  MprisPeer(plat::TRemoteControl& remote, const QDBusConnection& bus) : bus_(bus) {
    new MprisRootAdaptor(&object_, remote);
    player_ = new MprisPlayerAdaptor(&object_, remote);
  }
  ~MprisPeer() override {
    if (!name_.isEmpty()) bus_.unregisterService(name_);
    if (registered_) bus_.unregisterObject(QString::fromLatin1(MprisObjectPath));
  }

  bool Publish() {
    registered_ = bus_.registerObject(QString::fromLatin1(MprisObjectPath), &object_,
                                      QDBusConnection::ExportAdaptors);
    if (!registered_) return false;
    const QString base = QString::fromLatin1(MprisBusName);
    for (const QString& name :
         {base, base + QStringLiteral(".instance") + QString::number(::getpid())}) {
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
      changed.insert(QStringLiteral("Metadata"), player_->Metadata());
    if (now.HasSongs != before.HasSongs) {
      changed.insert(QStringLiteral("CanGoNext"), now.HasSongs);
      changed.insert(QStringLiteral("CanGoPrevious"), now.HasSongs);
    }
    if (now.Shuffle != before.Shuffle) changed.insert(QStringLiteral("Shuffle"), now.Shuffle);
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(MprisObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(PlayerInterface) << changed << QStringList();
    bus_.send(signal);
  }

 private:
  QDBusConnection bus_;
  MprisObject object_;
  MprisPlayerAdaptor* player_ = nullptr;  // owned by object_
  bool registered_ = false;
  QString name_;
};

// Publishes later; until then there is no client to tell anything.
class DeferredMprisPeer final : public plat::IRemotePeer {
 public:
  explicit DeferredMprisPeer(plat::TRemoteControl& remote) {
    QTimer::singleShot(MprisPublishDelayMs, &context_, [this, &remote] {
      if (SessionBusConfigured()) inner_ = CreateMprisPeer(remote, QDBusConnection::sessionBus());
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

std::unique_ptr<plat::IRemotePeer> CreateSessionMprisPeer(plat::TRemoteControl& remote) {
  return std::make_unique<DeferredMprisPeer>(remote);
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
                                                   const QDBusConnection& bus) {
  if (!bus.isConnected()) return nullptr;
  auto peer = std::make_unique<MprisPeer>(remote, bus);
  if (!peer->Publish()) return nullptr;
  return peer;
}

QVariantMap MprisMetadata(const TRemoteState& state, qint64 lengthMs) {
  QVariantMap metadata;
  if (state.Song.empty()) {
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(NoTrack))));
    return metadata;
  }
  // One object path per playlist slot; a current song that no slot holds (the playlist was
  // replaced under it) gets one of its own.
  const QString track = state.Slot >= 0
                            ? QStringLiteral("/org/quenloft/Brellow/Slot%1").arg(state.Slot)
                            : QStringLiteral("/org/quenloft/Brellow/Unlisted");
  metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track)));
  const QString path = FromLocal(state.Song);
  metadata.insert(QStringLiteral("xesam:title"), QFileInfo(path).fileName());
  metadata.insert(QStringLiteral("xesam:url"),
                  QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
  if (lengthMs > 0) metadata.insert(QStringLiteral("mpris:length"), lengthMs * 1000);
  return metadata;
}

// ----- org.mpris.MediaPlayer2 ----------------------------------------------------------------
MprisRootAdaptor::MprisRootAdaptor(QObject* parent, plat::TRemoteControl& remote)
    : QDBusAbstractAdaptor(parent), remote_(remote) {}

QString MprisRootAdaptor::Identity() const {
  return QStringLiteral("Quenloft");
}

QString MprisRootAdaptor::DesktopEntry() const {
  return QString::fromLatin1(MprisDesktopEntry);
}

QStringList MprisRootAdaptor::SupportedUriSchemes() const {
  return {QStringLiteral("file")};
}

QStringList MprisRootAdaptor::SupportedMimeTypes() const {
  // The nine kinds the player offers, the same list the .desktop file carries.
  return QString::fromLatin1(BRELLOW_MIME_TYPES).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void MprisRootAdaptor::Quit() {
  QTimer::singleShot(0, this, [this] { remote_.Command(TRemoteCommand::Quit); });
}

// ----- org.mpris.MediaPlayer2.Player ---------------------------------------------------------
MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* parent, plat::TRemoteControl& remote)
    : QDBusAbstractAdaptor(parent), remote_(remote) {
  // Position is read when asked; nothing announces its steady growth.
  setAutoRelaySignals(false);
}

QString MprisPlayerAdaptor::PlaybackStatus() const {
  return StatusText(remote_.State().Status);
}

bool MprisPlayerAdaptor::Shuffle() const {
  return remote_.State().Shuffle;
}

void MprisPlayerAdaptor::SetShuffle(bool on) {
  QTimer::singleShot(0, this, [this, on] { remote_.SetShuffle(on); });
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
  return MprisMetadata(remote_.State(), remote_.Length());
}

qlonglong MprisPlayerAdaptor::Position() const {
  return remote_.Position() * 1000;
}

bool MprisPlayerAdaptor::CanGoNext() const {
  return remote_.State().HasSongs;
}

void MprisPlayerAdaptor::Later(TRemoteCommand command) {
  QTimer::singleShot(0, this, [this, command] { remote_.Command(command); });
}

void MprisPlayerAdaptor::Next() {
  Later(TRemoteCommand::Next);
}
void MprisPlayerAdaptor::Previous() {
  Later(TRemoteCommand::Previous);
}
void MprisPlayerAdaptor::Pause() {
  Later(TRemoteCommand::Pause);
}
void MprisPlayerAdaptor::PlayPause() {
  Later(TRemoteCommand::PlayPause);
}
void MprisPlayerAdaptor::Stop() {
  Later(TRemoteCommand::Stop);
}
void MprisPlayerAdaptor::Play() {
  Later(TRemoteCommand::Play);
}

void MprisPlayerAdaptor::OpenUri(const QString&) {
  // The playlist changes only through the menu.
  static_cast<MprisObject*>(parent())->sendErrorReply(
      QDBusError::NotSupported, QStringLiteral("Songs are added through the player's menu"));
}

}  // namespace brellow::qt
