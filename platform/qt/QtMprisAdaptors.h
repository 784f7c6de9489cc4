#pragma once
// The two MPRIS2 interfaces as Qt D-Bus adaptors on one object. Internal to QtMpris.cpp (a
// header of its own so that moc sees the classes).
#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "platform/RemoteControl.h"

namespace brellow::qt {

// The exported object; a D-Bus context so that a method can answer with an error.
class MprisObject : public QObject, public QDBusContext {
  Q_OBJECT
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  MprisRootAdaptor(QObject* parent, plat::TRemoteControl& remote);
  bool CanQuit() const { return true; }
  bool CanRaise() const { return false; }
  bool HasTrackList() const { return false; }
  QString Identity() const;
  QString DesktopEntry() const;
  QStringList SupportedUriSchemes() const;
  QStringList SupportedMimeTypes() const;

 public Q_SLOTS:
  void Quit();
  void Raise() {}  // nothing to raise: the player has no window of its own

 private:
  plat::TRemoteControl& remote_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanControl)
  Q_PROPERTY(bool CanPause READ CanControl)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  MprisPlayerAdaptor(QObject* parent, plat::TRemoteControl& remote);
  QString PlaybackStatus() const;
  QString LoopStatus() const { return QStringLiteral("Playlist"); }
  void SetLoopStatus(const QString&) {}  // the playlist always repeats
  double Rate() const { return 1.0; }
  void SetRate(double) {}
  bool Shuffle() const;
  void SetShuffle(bool on);
  QVariantMap Metadata() const;
  double Volume() const { return 1.0; }
  void SetVolume(double) {}
  qlonglong Position() const;  // microseconds
  bool CanGoNext() const;
  bool CanGoPrevious() const { return CanGoNext(); }
  bool CanSeek() const { return false; }
  bool CanControl() const { return true; }

 public Q_SLOTS:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong) {}                                 // CanSeek is false
  void SetPosition(const QDBusObjectPath&, qlonglong) {}  // CanSeek is false
  void OpenUri(const QString&);

 Q_SIGNALS:
  void Seeked(qlonglong position);

 private:
  void Later(plat::TRemoteCommand command);
  plat::TRemoteControl& remote_;
};

}  // namespace brellow::qt
