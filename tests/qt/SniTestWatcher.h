#pragma once
// A StatusNotifier watcher of our own, standing in for a panel in the protocol tests, and a
// recorder of the menu's signals.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QMap>
#include <QObject>
#include <QStringList>

#include "platform/qt/QtStatusNotifier.h"

namespace brellow::qt::testing {

class TestWatcher;

class TestWatcherAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  explicit TestWatcherAdaptor(TestWatcher* watcher);
  QStringList Items() const;
  bool HostRegistered() const;
  int ProtocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  TestWatcher* watcher_;
};

// A watcher with the two kinds of host panels have behind it, both reading every item as it
// registers:
//  - one that places items in the order they register, dropping an item whose bus name goes;
//  - one that places an item whose Id it has never seen before first, and keeps that place.
// Without a host (`withHost` false) it only records registrations, as a bare watcher does.
// `alsoOwns`, when given, is a name its connection takes before the watcher's, as a desktop
// shell or panel that runs the watcher in its own process does.
class TestWatcher final : public QObject {
 public:
  explicit TestWatcher(bool hostBehind = true, const QString& alsoOwns = QString())
      : withHost(hostBehind),
        connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name())),
        gone_(QString(), connection_, QDBusServiceWatcher::WatchForUnregistration) {
    new TestWatcherAdaptor(this);
    QObject::connect(&gone_, &QDBusServiceWatcher::serviceUnregistered, this,
                     [this](const QString& service) {
                       current.removeAll(service);
                       gone_.removeWatchedService(service);
                     });
    if (!alsoOwns.isEmpty() && connection_.registerService(alsoOwns)) alsoOwns_ = alsoOwns;
    registered_ = (alsoOwns.isEmpty() || !alsoOwns_.isEmpty()) &&
                  connection_.registerObject(WatcherPath, this, QDBusConnection::ExportAdaptors) &&
                  connection_.registerService(WatcherService);
  }
  ~TestWatcher() override {
    if (!alsoOwns_.isEmpty()) connection_.unregisterService(alsoOwns_);
    connection_.unregisterService(WatcherService);
    connection_.unregisterObject(WatcherPath);
    QDBusConnection::disconnectFromBus(connection_.name());
  }
  bool Registered() const { return registered_; }

  // As watchers do: an object path names the item at that path on the caller's connection.
  void Register(const QString& serviceOrPath, const QString& sender) {
    const QString service = serviceOrPath.startsWith(u'/') ? sender : serviceOrPath;
    paths.append(serviceOrPath);
    services.append(service);
    senders.append(sender);
    if (!current.contains(service)) current.append(service);
    gone_.addWatchedService(service);
    if (!withHost) return;
    // Read the way a host reads a new item: without waiting, while the item's side answers.
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Id");
    auto* reading = new QDBusPendingCallWatcher(connection_.asyncCall(get), this);
    QObject::connect(
        reading, &QDBusPendingCallWatcher::finished, this,
        [this, service](QDBusPendingCallWatcher* w) {
          w->deleteLater();
          const QString id =
              w->reply().arguments().value(0).value<QDBusVariant>().variant().toString();
          ids[service] = id;
          if (!id.isEmpty() && !known.contains(id)) known.prepend(id);
        });
  }

  // The Ids in the order each kind of host shows the items registered now.
  QStringList ByRegistration() const {
    QStringList shown;
    for (const QString& service : current) shown.append(ids.value(service));
    return shown;
  }
  QStringList ByFirstSight() const {
    QStringList now = ByRegistration(), shown;
    for (const QString& id : known) {
      if (now.contains(id)) shown.append(id);
    }
    return shown;
  }

  const bool withHost;
  // Every registration, in the order they came, with the connection that sent each; `paths`
  // holds what the caller sent (a bus name or an object path).
  QStringList services;
  QStringList paths;
  QStringList senders;
  // The services registered now, in the order they last registered.
  QStringList current;

 private:
  static QString Name() {
    static int n = 0;
    return QStringLiteral("test-watcher-%1").arg(++n);
  }
  QDBusConnection connection_;
  QDBusServiceWatcher gone_;
  QMap<QString, QString> ids;
  QStringList known;
  QString alsoOwns_;
  bool registered_ = false;
};

inline TestWatcherAdaptor::TestWatcherAdaptor(TestWatcher* watcher)
    : QDBusAbstractAdaptor(watcher), watcher_(watcher) {}
inline QStringList TestWatcherAdaptor::Items() const {
  return watcher_->current;
}
inline bool TestWatcherAdaptor::HostRegistered() const {
  return watcher_->withHost;
}
inline void TestWatcherAdaptor::RegisterStatusNotifierItem(const QString& service,
                                                           const QDBusMessage& message) {
  watcher_->Register(service, message.service());
}

// Signals a client sees from the menu.
class MenuSignals final : public QObject {
  Q_OBJECT

 public:
  int layoutUpdates = 0;
  QList<QDBusMessage> propertyUpdates;

 public slots:
  void LayoutUpdated(uint, int) { ++layoutUpdates; }
  void ItemsPropertiesUpdated(const QDBusMessage& message) { propertyUpdates.append(message); }
};

}  // namespace brellow::qt::testing
