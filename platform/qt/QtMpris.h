#pragma once
// The remote control published as MPRIS2 (org.mpris.MediaPlayer2 and its Player interface) on a
// D-Bus connection. Internal to the Qt backend; its tests use it on a private bus.
#include <QDBusConnection>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "core/Identity.h"
#include "platform/RemoteControl.h"

namespace brellow::qt {

inline constexpr const char* MprisObjectPath = "/org/mpris/MediaPlayer2";

// What the program is called on the bus, from its identity.
struct MprisNames {
  QString busName;       // org.mpris.MediaPlayer2.<BusName>
  QString identity;      // the name a client shows: the title
  QString desktopEntry;  // the installed .desktop file's name, without ".desktop"
  QString trackRoot;     // the object paths of the tracks start here: /org/<BusName>/<Name>
};
MprisNames MprisNamesOf(const TIdentity& identity);

// Registers the object and takes the bus name (busName, or busName + ".instance<pid>" when
// another player holds it). nullptr when `bus` is not connected or neither name can be had: the
// program then simply has no remote.
std::unique_ptr<plat::IRemotePeer> CreateMprisPeer(plat::TRemoteControl& remote,
                                                   const QDBusConnection& bus,
                                                   const MprisNames& names);

// The program's remote: on the session bus, published a moment after the event loop has started
// so that no bus round trip comes before the splash is drawn; never published without a
// session bus.
std::unique_ptr<plat::IRemotePeer> CreateSessionMprisPeer(plat::TRemoteControl& remote,
                                                          const TIdentity& identity);
inline constexpr int MprisPublishDelayMs = 300;

// The session bus when there is one to reach. libdbus would otherwise start a bus of its own
// for the X display (autolaunch), a daemon that outlives the program; we never want that.
bool SessionBusConfigured();

// The Metadata map for a state: mpris:trackid always; the rest when there is a current song.
QVariantMap MprisMetadata(const plat::TRemoteState& state, qint64 lengthMs,
                          const QString& trackRoot);

}  // namespace brellow::qt
