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
namespace {

// A host reads a new item within a few milliseconds; these leave room for a busy machine.
constexpr int QuietAfterReadMs = 400;
constexpr int UnreadLimitMs = 3000;

}  // namespace

void StatusNotifierItem::Withdraw() {
  if (!connection_.isConnected()) return;
  connection_.unregisterService(service_);
  connection_.registerService(service_);
}

StatusNotifierHost::StatusNotifierHost() {
  begin_.setSingleShot(true);
  begin_.setInterval(0);
  connect(&begin_, &QTimer::timeout, this, &StatusNotifierHost::Begin);
  quiet_.setSingleShot(true);
  quiet_.setInterval(QuietAfterReadMs);
  connect(&quiet_, &QTimer::timeout, this, &StatusNotifierHost::Introduced);
  unread_.setSingleShot(true);
  unread_.setInterval(UnreadLimitMs);
  connect(&unread_, &QTimer::timeout, this, &StatusNotifierHost::Introduced);

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  watcher_ = std::make_unique<QDBusServiceWatcher>(WatcherService, bus,
                                                   QDBusServiceWatcher::WatchForRegistration);
  // A new watcher (a panel started or restarted) knows none of the items.
  connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
    Cancel();
    stage_ = Stage::Waiting;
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
  switch (stage_) {
    case Stage::Waiting:
      begin_.start();
      break;
    case Stage::Introducing:
      break;  // registered in order with the others once the introductions are over
    case Stage::Registering:
    case Stage::Done:
      queue_.push_back(item);
      RegisterNext();
      break;
  }
}

void StatusNotifierHost::Remove(StatusNotifierItem* item) {
  std::erase(items_, item);
  std::erase(introductions_, item);
  std::erase(queue_, item);
  if (item == introducing_) EndIntroduction();
  if (item == sending_) {
    // Its connection goes with it and the answer may never come: go on without it.
    delete inFlight_;
    inFlight_ = nullptr;
    sending_ = nullptr;
  }
  if (items_.empty()) {
    // Icons shown again later are a new round: introduced again, then registered in order.
    Cancel();
    stage_ = Stage::Waiting;
  } else if (stage_ == Stage::Introducing && !introducing_) {
    IntroduceNext();
  } else if (stage_ != Stage::Introducing) {
    RegisterNext();
  }
}

void StatusNotifierHost::EndIntroduction() {
  quiet_.stop();
  unread_.stop();
  QObject::disconnect(introducingRead_);
  introducing_ = nullptr;
}

void StatusNotifierHost::RegisterAllInOrder() {
  stage_ = Stage::Registering;
  queue_.assign(items_.begin(), items_.end());
  RegisterNext();
}

void StatusNotifierHost::Cancel() {
  begin_.stop();
  EndIntroduction();
  introductions_.clear();
  queue_.clear();
  delete inFlight_;
  inFlight_ = nullptr;
  sending_ = nullptr;
}

void StatusNotifierHost::Begin() {
  if (items_.empty() || inFlight_ || !WatcherPresent()) return;  // the next Add or watcher does
  // Asked without waiting: a panel that hangs must not hang the player.
  auto* asked = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(
          QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("Get"))
          << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered")),
      this);
  inFlight_ = asked;
  connect(asked, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (w != inFlight_) return;
    inFlight_ = nullptr;
    const QDBusMessage answer = w->reply();
    const bool hostThere = answer.type() == QDBusMessage::ReplyMessage &&
                           answer.arguments().value(0).value<QDBusVariant>().variant().toBool();
    if (items_.empty()) return;
    if (hostThere) {
      stage_ = Stage::Introducing;
      introductions_.assign(items_.rbegin(), items_.rend());
      IntroduceNext();
    } else {
      RegisterAllInOrder();
    }
  });
}

void StatusNotifierHost::IntroduceNext() {
  if (introducing_ || inFlight_) return;
  if (introductions_.empty()) {
    // Every host has placed them; now the order they register in is the one shown.
    for (StatusNotifierItem* item : items_) item->Withdraw();
    RegisterAllInOrder();
    return;
  }
  introducing_ = introductions_.front();
  introductions_.pop_front();
  // Hosts may read the item before the watcher's answer reaches us.
  introducingRead_ = connect(
      introducing_, &StatusNotifierItem::Read, this, [this] { quiet_.start(); },
      Qt::QueuedConnection);
  unread_.start();
  Send(introducing_, [] {});
}

void StatusNotifierHost::Introduced() {
  if (inFlight_) {
    quiet_.start();  // not even answered yet: wait for that first
    return;
  }
  EndIntroduction();
  IntroduceNext();
}

void StatusNotifierHost::RegisterNext() {
  if (inFlight_ || stage_ == Stage::Introducing || stage_ == Stage::Waiting) return;
  if (queue_.empty()) {
    stage_ = Stage::Done;
    return;
  }
  StatusNotifierItem* item = queue_.front();
  queue_.pop_front();
  Send(item, [this] { RegisterNext(); });
}

void StatusNotifierHost::Send(StatusNotifierItem* item, std::function<void()> answered) {
  sending_ = item;
  // Sent from the item's own connection: some watchers take the caller as the item.
  QDBusMessage call = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << item->Service();
  inFlight_ = new QDBusPendingCallWatcher(item->Connection().asyncCall(call), this);
  connect(inFlight_, &QDBusPendingCallWatcher::finished, this,
          [this, answered = std::move(answered)](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (w != inFlight_) return;
            inFlight_ = nullptr;
            sending_ = nullptr;
            answered();
          });
}

}  // namespace brellow::qt
