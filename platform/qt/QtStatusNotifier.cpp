#include "platform/qt/QtStatusNotifier.h"

#include <unistd.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/Application.h"
#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {

// ----- marshalling -------------------------------------------------------------------------------
QDBusArgument& operator<<(QDBusArgument& arg, const SniIconPixmap& pixmap) {
  arg.beginStructure();
  arg << pixmap.width << pixmap.height << pixmap.bytes;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniIconPixmap& pixmap) {
  arg.beginStructure();
  arg >> pixmap.width >> pixmap.height >> pixmap.bytes;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& tip) {
  arg.beginStructure();
  arg << tip.iconName << tip.iconPixmap << tip.title << tip.description;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& tip) {
  arg.beginStructure();
  arg >> tip.iconName >> tip.iconPixmap >> tip.title >> tip.description;
  arg.endStructure();
  return arg;
}

void RegisterStatusNotifierTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<SniIconPixmap>();
    qDBusRegisterMetaType<SniIconPixmapList>();
    qDBusRegisterMetaType<SniToolTip>();
    return true;
  }();
  (void)done;
}

SniIconPixmap ToIconPixmap(const plat::TBitmap& bitmap) {
  SniIconPixmap pixmap{bitmap.Width, bitmap.Height, {}};
  pixmap.bytes.reserve(qsizetype(bitmap.Pixels.size() * 4));
  // 0xAARRGGBB words, written most significant byte first whatever the host's byte order.
  for (std::uint32_t p : bitmap.Pixels) {
    pixmap.bytes.append(char(p >> 24 & 0xFF));
    pixmap.bytes.append(char(p >> 16 & 0xFF));
    pixmap.bytes.append(char(p >> 8 & 0xFF));
    pixmap.bytes.append(char(p & 0xFF));
  }
  return pixmap;
}

namespace {

// Every item of the run gets a number of its own: it names the item's connection and bus name.
int NextItemNumber() {
  static int next = 0;
  return ++next;
}

}  // namespace

// ----- the item ----------------------------------------------------------------------------------
StatusNotifierItem::StatusNotifierItem(plat::TTrayIcon& icon, ReleaseHandler released)
    : icon_(icon),
      released_(std::move(released)),
      connectionName_(QStringLiteral("brellow-sni-%1").arg(NextItemNumber())),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)) {
  RegisterStatusNotifierTypes();
  // Each item on a connection of its own: the item's object path is the same fixed one for
  // every item, and a host tells the items apart by their bus names.
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                 .arg(::getpid())
                 .arg(connectionName_.section(u'-', -1));
  menu_ = std::make_unique<DBusMenuExporter>(connection_, MenuPath, icon_.PopupMenu);
  new StatusNotifierItemAdaptor(this);
  exported_ = connection_.isConnected() && menu_->Exported() &&
              connection_.registerObject(ItemPath, this, QDBusConnection::ExportAdaptors) &&
              connection_.registerService(service_);
}

StatusNotifierItem::~StatusNotifierItem() {
  if (connection_.isConnected()) {
    connection_.unregisterService(service_);
    connection_.unregisterObject(ItemPath);
  }
  menu_.reset();
  QDBusConnection::disconnectFromBus(connectionName_);
}

QString StatusNotifierItem::Title() const {
  return plat::Application ? FromLocal(plat::Application->Title) : QString();
}

// The title and the icon's own name without its "tray" prefix: "quenloft-prev". A host that
// groups items by Id (xfce4-panel does) must see five different ones.
QString StatusNotifierItem::Id() const {
  QString name = FromLocal(icon_.Name);
  if (name.startsWith(QStringLiteral("tray"))) name.remove(0, 4);
  if (name.isEmpty()) name = connectionName_.section(u'-', -1);
  return (Title() + u'-' + name).toLower();
}

SniIconPixmapList StatusNotifierItem::IconPixmap() const {
  SniIconPixmapList pixmaps;
  if (icon_.Icons) {
    for (const plat::TBitmap* picture : plat::AllSizes(*icon_.Icons, icon_.IconIndex)) {
      pixmaps.append(ToIconPixmap(*picture));
    }
  }
  return pixmaps;
}

SniToolTip StatusNotifierItem::ToolTip() const {
  return SniToolTip{QString(), {}, FromLocal(icon_.Hint), QString()};
}

// ----- the adaptor -------------------------------------------------------------------------------
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {}

void StatusNotifierItemAdaptor::Activate(int, int) {
  item_->Released(Qt::LeftButton);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {}

void StatusNotifierItemAdaptor::ContextMenu(int, int) {
  // A host may ask again while the menu is still open: one menu at a time, never one over another.
  if (QApplication::activePopupWidget()) return;
  item_->Released(Qt::RightButton);
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

// ----- the host ----------------------------------------------------------------------------------
const QStringList& StatusNotifierHost::NewFirstHosts() {
  // GNOME Shell (its AppIndicator extension runs the watcher inside the shell) and xfce4-panel.
  static const QStringList names{QStringLiteral("org.gnome.Shell"), QStringLiteral("org.xfce.Panel")};
  return names;
}

bool StatusNotifierHost::WatcherPlacesNewItemsFirst(const QDBusConnection& bus) {
  QDBusConnectionInterface* daemon = bus.interface();
  if (!daemon) return false;
  // Answered by the bus daemon, not by the panel: a panel that hangs cannot hang the player here.
  const QString watcher = daemon->serviceOwner(WatcherService).value();
  if (watcher.isEmpty()) return false;
  for (const QString& name : NewFirstHosts()) {
    if (daemon->serviceOwner(name).value() == watcher) return true;
  }
  return false;
}

StatusNotifierHost::StatusNotifierHost() {
  begin_.setSingleShot(true);
  begin_.setInterval(0);
  connect(&begin_, &QTimer::timeout, this, &StatusNotifierHost::Begin);

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  watcher_ = std::make_unique<QDBusServiceWatcher>(WatcherService, bus,
                                                   QDBusServiceWatcher::WatchForRegistration);
  // A new watcher (a panel started or restarted) knows none of the items.
  connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
    Cancel();
    begin_.start();
  });
}

StatusNotifierHost::~StatusNotifierHost() = default;

bool StatusNotifierHost::WatcherPresent() const {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(WatcherService).value();
}

void StatusNotifierHost::Add(StatusNotifierItem* item) {
  items_.push_back(item);
  if (!started_) {
    begin_.start();  // the icons shown in the same pass go together
    return;
  }
  // Shown later, alone: it takes the place the host gives a new item.
  queue_.push_back(item);
  RegisterNext();
}

void StatusNotifierHost::Remove(StatusNotifierItem* item) {
  std::erase(items_, item);
  std::erase(queue_, item);
  if (item == sending_) {
    // Its connection goes with it and the answer may never come: go on without it.
    delete inFlight_;
    inFlight_ = nullptr;
    sending_ = nullptr;
  }
  if (items_.empty()) {
    Cancel();  // icons shown again later are a new round
  } else {
    RegisterNext();
  }
}

void StatusNotifierHost::Cancel() {
  begin_.stop();
  started_ = false;
  queue_.clear();
  delete inFlight_;
  inFlight_ = nullptr;
  sending_ = nullptr;
}

void StatusNotifierHost::Begin() {
  if (items_.empty() || !WatcherPresent()) return;  // the next Add or watcher does
  started_ = true;
  if (WatcherPlacesNewItemsFirst(QDBusConnection::sessionBus())) {
    queue_.assign(items_.rbegin(), items_.rend());
  } else {
    queue_.assign(items_.begin(), items_.end());
  }
  RegisterNext();
}

void StatusNotifierHost::RegisterNext() {
  if (inFlight_ || queue_.empty()) return;
  StatusNotifierItem* item = queue_.front();
  queue_.pop_front();
  sending_ = item;
  // The item's object path, sent from the item's own connection: the watcher takes the caller's
  // unique name as the item's. Named by its well-known bus name instead, GNOME Shell's
  // AppIndicator extension also watches that name, and when the watch reports the owner while
  // the item is still being read, the extension fails on it ("Argument two may not be null") and
  // drops the item, so that icons went missing at random there.
  QDBusMessage call = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << ItemPath;
  inFlight_ = new QDBusPendingCallWatcher(item->Connection().asyncCall(call), this);
  connect(inFlight_, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (w != inFlight_) return;
    inFlight_ = nullptr;
    sending_ = nullptr;
    RegisterNext();
  });
}

}  // namespace brellow::qt
