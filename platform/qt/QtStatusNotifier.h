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
  // `programId`: the program's desktop id, which starts the item's Id.
  StatusNotifierItem(plat::TTrayIcon& icon, const QString& programId, ReleaseHandler released);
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

  // The item's place among the icons shown together, from 1: it goes into the Title, so that a
  // host that sorts its items by title (KDE Plasma) puts them in the order they were shown.
  void SetPlace(int place) { place_ = place; }
  // How an item stays out of sight while its host lays a round out. Transparent: its pictures
  // are the right sizes and fully transparent, so the host lays it out and draws nothing, and
  // unveiling tells the host the icon changed. Passive: its Status says the item needs no place
  // now, which hosts that hide such items honour, and unveiling makes it Active.
  enum class Veil { None, Transparent, Passive };
  void SetVeil(Veil veil);
  bool Veiled() const { return veil_ != Veil::None; }
  // The pictures and the status as a host reads them; the first read while veiled tells the
  // host has the item.
  SniIconPixmapList IconPixmapForHost();
  QString StatusForHost();
  bool PictureRead() const { return pictureRead_; }

 signals:
  // A host read the veiled item for the first time.
  void pictureRead();
  void iconChanged();
  void statusChanged(const QString& status);

 private:
  QString ProgramTitle() const;

  plat::TTrayIcon& icon_;
  QString programId_;
  ReleaseHandler released_;
  QString connectionName_;
  QDBusConnection connection_;
  QString service_;
  std::unique_ptr<DBusMenuExporter> menu_;
  bool exported_ = false;
  int place_ = 0;
  Veil veil_ = Veil::None;
  bool pictureRead_ = false;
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
  // SystemServices, the category of KDE Plasma's own media controls: Plasma sorts its tray by
  // category and then by title, and its media controller shows and hides with our playback.
  // Among the application items, ours sat left of it and moved a place each time it came or went
  // (the tray grows to the left); beside it, with a later title, they stay where they are.
  QString Category() const { return QStringLiteral("SystemServices"); }
  QString Id() const { return item_->Id(); }
  QString Title() const { return item_->Title(); }
  QString Status() const { return item_->StatusForHost(); }
  int WindowId() const { return 0; }
  QString IconThemePath() const { return {}; }
  QString IconName() const { return {}; }
  SniIconPixmapList IconPixmap() const { return item_->IconPixmapForHost(); }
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
// Each item is registered once with each watcher that appears, never withdrawn and registered
// again: a host may lose an item it is still setting up when its name goes and comes back
// (GNOME Shell's AppIndicator extension does), and a panel that is watching shows the icons
// disappear and reappear. The five go one at a time, each after the previous one was answered,
// so that the watcher sees them in that order, and the whole round takes a few bus round trips.
//
// Hosts place items in one of three ways: most in the order they register, each new one last;
// GNOME Shell's AppIndicator extension and xfce4-panel put each new one first (xfce4-panel then
// remembers the place for good, in settings the user can change); KDE Plasma sorts by category
// and title (each item's title carries its place, see StatusNotifierItem::Title). None tells a
// program where it put an item, so the program goes by which host runs the watcher: a host known
// to put new items first gets them last to first, every other one first to last. xfce4-panel
// also drops items that arrive while it is still saving the previous one among its known items,
// so it gets them a moment apart.
//
// A round's items are veiled until all of them are registered and the host has read each one,
// then unveiled together: the host draws the five in one go, never a partial row that shifts as
// the next one comes in.
class StatusNotifierHost final : public QObject {
  Q_OBJECT

 public:
  StatusNotifierHost();
  ~StatusNotifierHost() override;
  // True when the session bus has a watcher now.
  bool WatcherPresent() const;
  void Add(StatusNotifierItem* item);
  void Remove(StatusNotifierItem* item);
  // True once every item shown so far has been registered with the present watcher and shows
  // its picture.
  bool Settled() const { return started_ && !inFlight_ && queue_.empty() && !AnyVeiled(); }

  // What the program knows of a host, found by the watcher's bus connection: the process that
  // owns it or that process's parent (xfce4-panel runs its plugins in a process of their own),
  // or a bus name the same connection owns (GNOME Shell's).
  struct HostRule {
    bool newFirst = false;  // places each new item before the others
    int paceMs = 0;         // between one registration's answer and the next registration
    // How the items stay out of sight until all are in: GNOME Shell's extension shows a
    // transparent picture as nothing, and keeps showing nothing after the picture changed, but
    // it hides Passive items and shows them once Active.
    StatusNotifierItem::Veil veil = StatusNotifierItem::Veil::Transparent;
  };
  static HostRule RuleFor(const QStringList& processNames, const QStringList& busNames);
  // The rule for the watcher on `bus` now.
  static HostRule WatcherRule(const QDBusConnection& bus);

 private slots:
  // The watcher's StatusNotifierHostRegistered signal.
  void HostRegistered();

 private:
  void Begin();
  // Registers every item shown so far, in the order the host keeps.
  void RegisterAll();
  void RegisterNext();
  void Cancel();
  // Shows the round's pictures once every item is registered and the host has read them all.
  void MaybeUnveil();
  bool AnyVeiled() const;
  void Unveil();

  std::vector<StatusNotifierItem*> items_;
  // Begin has run for the present watcher: items added since go straight to the queue.
  bool started_ = false;
  HostRule rule_;
  // Still to register, in the order the watcher gets them.
  std::deque<StatusNotifierItem*> queue_;
  QTimer pace_;
  // The registration on its way and the item it is for; null when none is.
  QDBusPendingCallWatcher* inFlight_ = nullptr;
  StatusNotifierItem* sending_ = nullptr;
  // Gathers the icons shown together before a round begins.
  QTimer begin_;
  // A new watcher may run before its host has started listening (a panel starting up): the
  // items wait for the host, for a while.
  QDBusPendingCallWatcher* asking_ = nullptr;
  QTimer hostWait_;
  bool hostSeen_ = false;
  QTimer unveil_;
  QTimer unveilLimit_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
};

}  // namespace brellow::qt

Q_DECLARE_METATYPE(brellow::qt::SniIconPixmap)
Q_DECLARE_METATYPE(brellow::qt::SniToolTip)
