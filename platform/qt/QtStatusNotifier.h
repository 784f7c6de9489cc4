#pragma once
// Tray icons on hosts that speak the StatusNotifierItem D-Bus protocol (org.kde.StatusNotifierItem
// registered with an org.kde.StatusNotifierWatcher): each icon is an item of its own, on a bus
// connection of its own, with its menu exported beside it. The host draws the icon, decides what a
// click is, and shows the menu itself.
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Components.h"
#include "platform/qt/QtDBusMenu.h"

namespace brellow::qt {

// (iiay): one picture, ARGB32 in network byte order.
struct SniIconPixmap {
  int width = 0;
  int height = 0;
  QByteArray bytes;
};
using SniIconPixmapList = QList<SniIconPixmap>;
// (sa(iiay)ss): icon name, pictures, title, description.
struct SniToolTip {
  QString iconName;
  SniIconPixmapList iconPixmap;
  QString title;
  QString description;
};

QDBusArgument& operator<<(QDBusArgument& arg, const SniIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& tip);
void RegisterStatusNotifierTypes();

// A picture as the protocol carries it.
SniIconPixmap ToIconPixmap(const plat::TBitmap& bitmap);

inline const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
inline const QString ItemPath = QStringLiteral("/StatusNotifierItem");
inline const QString MenuPath = QStringLiteral("/MenuBar");

// One tray icon as a StatusNotifierItem. `released` gets what the host asks for as a button
// release: Activate is the left button, ContextMenu the right one.
class StatusNotifierItem final : public QObject {
  Q_OBJECT

 public:
  using ReleaseHandler = std::function<void(Qt::MouseButton)>;
  StatusNotifierItem(plat::TTrayIcon& icon, ReleaseHandler released);
  ~StatusNotifierItem() override;
  // False when the item could not be put on the bus (no bus, the name or path refused).
  bool Exported() const { return exported_; }
  // The bus name the item is registered under.
  const QString& Service() const { return service_; }
  QDBusConnection& Connection() { return connection_; }
  DBusMenuExporter& Menu() { return *menu_; }

  QString Id() const;
  QString Title() const;
  SniIconPixmapList IconPixmap() const;
  SniToolTip ToolTip() const;
  void Released(Qt::MouseButton button) { released_(button); }
  // Gives up the item's bus name and takes it again: the watcher drops the item, and the next
  // registration is a new item to every host.
  void Withdraw();

 signals:
  // A host read one of the item's properties.
  void Read();

 private:
  plat::TTrayIcon& icon_;
  ReleaseHandler released_;
  QString connectionName_;
  QDBusConnection connection_;
  QString service_;
  std::unique_ptr<DBusMenuExporter> menu_;
  bool exported_ = false;
};

class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconThemePath READ IconThemePath)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(brellow::qt::SniIconPixmapList IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ OverlayIconName)
  Q_PROPERTY(brellow::qt::SniIconPixmapList OverlayIconPixmap READ OverlayIconPixmap)
  Q_PROPERTY(QString AttentionIconName READ AttentionIconName)
  Q_PROPERTY(brellow::qt::SniIconPixmapList AttentionIconPixmap READ AttentionIconPixmap)
  Q_PROPERTY(QString AttentionMovieName READ AttentionMovieName)
  Q_PROPERTY(brellow::qt::SniToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)

 public:
  explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);
  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const {
    emit item_->Read();
    return item_->Id();
  }
  QString Title() const {
    emit item_->Read();
    return item_->Title();
  }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString IconThemePath() const { return {}; }
  QString IconName() const { return {}; }
  SniIconPixmapList IconPixmap() const {
    emit item_->Read();
    return item_->IconPixmap();
  }
  QString OverlayIconName() const { return {}; }
  SniIconPixmapList OverlayIconPixmap() const { return {}; }
  QString AttentionIconName() const { return {}; }
  SniIconPixmapList AttentionIconPixmap() const { return {}; }
  QString AttentionMovieName() const { return {}; }
  SniToolTip ToolTip() const { return item_->ToolTip(); }
  // False: a click is the icon's command, the menu is for the right button.
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const { return QDBusObjectPath(MenuPath); }

 public slots:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString& orientation);

 signals:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  StatusNotifierItem* item_;
};

// The items shown, in the order they were shown, and their registration with the watcher.
//
// Hosts order items in one of two ways. Most place them in the order they register, each new
// one last. Others place an item whose Id they have never seen before first, and remember that
// place for good (xfce4-panel keeps it in its settings). So that both read the icons in the
// order they were shown, each watcher that appears gets them twice: first introduced last to
// first, each one once a host has read it, then all withdrawn and registered again first to
// last. A host of the first kind ends with the second order, one of the second kind with the
// places it gave in the first, and remembers them. Without a host on the watcher, nothing would
// read the items: they are just registered in order.
//
// Registrations go one at a time, each after the previous one was answered, so that the watcher
// sees them in that order.
class StatusNotifierHost final : public QObject {
  Q_OBJECT

 public:
  StatusNotifierHost();
  ~StatusNotifierHost() override;
  // True when the session bus has a watcher now.
  bool WatcherPresent() const;
  void Add(StatusNotifierItem* item);
  void Remove(StatusNotifierItem* item);
  // True once the items shown so far are registered in their final order.
  bool Settled() const { return stage_ == Stage::Done && !inFlight_ && queue_.empty(); }

 private:
  enum class Stage { Waiting, Introducing, Registering, Done };
  void Begin();
  void IntroduceNext();
  void Introduced();
  void EndIntroduction();
  void RegisterAllInOrder();
  void RegisterNext();
  void Send(StatusNotifierItem* item, std::function<void()> answered);
  void Cancel();

  std::vector<StatusNotifierItem*> items_;
  Stage stage_ = Stage::Waiting;
  // Still to introduce (last shown first), and the one being introduced.
  std::deque<StatusNotifierItem*> introductions_;
  StatusNotifierItem* introducing_ = nullptr;
  QMetaObject::Connection introducingRead_;
  // Still to register in order.
  std::deque<StatusNotifierItem*> queue_;
  // The registration on its way and the item it is for; null when none is.
  QDBusPendingCallWatcher* inFlight_ = nullptr;
  StatusNotifierItem* sending_ = nullptr;
  // Gathers the icons shown together before a round begins.
  QTimer begin_;
  // An introduction ends when the host has been quiet for a moment after reading the item, or
  // when nothing read it in time.
  QTimer quiet_;
  QTimer unread_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
};

}  // namespace brellow::qt

Q_DECLARE_METATYPE(brellow::qt::SniIconPixmap)
Q_DECLARE_METATYPE(brellow::qt::SniToolTip)
