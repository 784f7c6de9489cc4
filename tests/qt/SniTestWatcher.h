#pragma once
// A StatusNotifier watcher of our own, standing in for a panel in the protocol tests, and a
// recorder of the menu's signals.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include "platform/qt/QtStatusNotifier.h"

namespace brellow::qt::testing {

class TestWatcherAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  TestWatcherAdaptor(QObject* parent, QStringList& services, QStringList& senders)
      : QDBusAbstractAdaptor(parent), services_(services), senders_(senders) {}
  QStringList Items() const { return services_; }
  bool HostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    services_.append(service);
    senders_.append(message.service());
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  QStringList& services_;
  QStringList& senders_;
};

// Records each registration (the service named and the connection that sent it).
class TestWatcher final : public QObject {
 public:
  TestWatcher() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name())) {
    new TestWatcherAdaptor(this, services, senders);
    registered_ = connection_.registerObject(WatcherPath, this, QDBusConnection::ExportAdaptors) &&
                  connection_.registerService(WatcherService);
  }
  ~TestWatcher() override {
    connection_.unregisterService(WatcherService);
    connection_.unregisterObject(WatcherPath);
    QDBusConnection::disconnectFromBus(connection_.name());
  }
  bool Registered() const { return registered_; }
  QStringList services;
  QStringList senders;

 private:
  static QString Name() {
    static int n = 0;
    return QStringLiteral("test-watcher-%1").arg(++n);
  }
  QDBusConnection connection_;
  bool registered_ = false;
};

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
