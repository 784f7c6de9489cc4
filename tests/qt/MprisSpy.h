#pragma once
// A D-Bus client's view of the player's PropertiesChanged signals, for the MPRIS tests.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace brellow::qt {

// Records the PropertiesChanged signals of the player's object, with when they arrived.
class PropertiesSpy : public QObject {
  Q_OBJECT
 public:
  struct Signal {
    QString interface;
    QVariantMap changed;
    qint64 at;  // ms on the spy's clock
  };
  std::vector<Signal> received;
  QElapsedTimer clock;
  PropertiesSpy() { clock.start(); }

 public Q_SLOTS:
  void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
    received.push_back({interface, changed, clock.elapsed()});
  }
};

}  // namespace brellow::qt
