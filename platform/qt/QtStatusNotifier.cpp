#include "platform/qt/QtStatusNotifier.h"

#include <unistd.h>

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
  item_->Released(Qt::RightButton);
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

// ----- the host ----------------------------------------------------------------------------------
StatusNotifierHost::StatusNotifierHost() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  watcher_ = std::make_unique<QDBusServiceWatcher>(WatcherService, bus,
                                                   QDBusServiceWatcher::WatchForRegistration);
  connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this,
          &StatusNotifierHost::RegisterAll);
}

StatusNotifierHost::~StatusNotifierHost() = default;

bool StatusNotifierHost::WatcherPresent() const {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(WatcherService).value();
}

void StatusNotifierHost::Add(StatusNotifierItem* item) {
  items_.push_back(item);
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
    RegisterNext();
  }
}

void StatusNotifierHost::RegisterAll() {
  queue_.assign(items_.begin(), items_.end());
  RegisterNext();
}

void StatusNotifierHost::RegisterNext() {
  if (inFlight_ || queue_.empty()) return;
  sending_ = queue_.front();
  queue_.pop_front();
  // Sent from the item's own connection: some watchers take the caller as the item.
  QDBusMessage call = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << sending_->Service();
  inFlight_ = new QDBusPendingCallWatcher(sending_->Connection().asyncCall(call), this);
  connect(inFlight_, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (w != inFlight_) return;
    inFlight_ = nullptr;
    sending_ = nullptr;
    RegisterNext();
  });
}

}  // namespace brellow::qt
