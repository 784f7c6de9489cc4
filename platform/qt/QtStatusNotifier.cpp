#include "platform/qt/QtStatusNotifier.h"

#include <unistd.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <algorithm>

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
StatusNotifierItem::StatusNotifierItem(plat::TTrayIcon& icon, const QString& programId,
                                       ReleaseHandler released)
    : icon_(icon),
      programId_(programId),
      released_(std::move(released)),
      connectionName_(programId_ + QStringLiteral("-sni-%1").arg(NextItemNumber())),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)) {
  RegisterStatusNotifierTypes();
  // Each item on a connection of its own: the item's object path is the same fixed one for
  // every item, and a host tells the items apart by their bus names.
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                 .arg(::getpid())
                 .arg(connectionName_.section(u'-', -1));
  menu_ = std::make_unique<DBusMenuExporter>(connection_, MenuPath, icon_.PopupMenu,
                                             &icon_.Program());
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

// The program's title, the icon's place and its hint ("Quenloft 1 Previous Song" for a program of
// that title). KDE Plasma sorts the items of one category by title, and re-sorts an item
// whenever it changes; with one title for all five, their order there was the order of their
// last change, which no program controls.
QString StatusNotifierItem::Title() const {
  const QString title = ProgramTitle();
  if (place_ <= 0) return title;
  return QStringLiteral("%1 %2 %3").arg(title).arg(place_).arg(FromLocal(icon_.Hint)).trimmed();
}

QString StatusNotifierItem::ProgramTitle() const {
  return FromLocal(icon_.Program().Title());
}

// The program's desktop id and the icon's short name: "quenloft-prev". A host that groups items
// by Id (xfce4-panel does) must see five different ones.
QString StatusNotifierItem::Id() const {
  QString name = FromLocal(icon_.ShortName);
  if (name.isEmpty()) name = connectionName_.section(u'-', -1);
  return (programId_ + u'-' + name).toLower();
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

void StatusNotifierItem::SetVeil(Veil veil) {
  const Veil was = veil_;
  veil_ = veil;
  pictureRead_ = false;
  if (was == Veil::Transparent && veil != Veil::Transparent) emit iconChanged();
  if (was == Veil::Passive && veil != Veil::Passive) emit statusChanged(StatusForHost());
}

SniIconPixmapList StatusNotifierItem::IconPixmapForHost() {
  SniIconPixmapList pixmaps = IconPixmap();
  if (veil_ == Veil::Transparent) {
    // Zero bytes are fully transparent pixels.
    for (SniIconPixmap& p : pixmaps) p.bytes.fill('\0');
  }
  if (Veiled() && !pictureRead_) {
    pictureRead_ = true;
    emit pictureRead();
  }
  return pixmaps;
}

QString StatusNotifierItem::StatusForHost() {
  if (Veiled() && !pictureRead_) {
    pictureRead_ = true;
    emit pictureRead();
  }
  return veil_ == Veil::Passive ? QStringLiteral("Passive") : QStringLiteral("Active");
}

SniToolTip StatusNotifierItem::ToolTip() const {
  return SniToolTip{QString(), {}, FromLocal(icon_.Hint), QString()};
}

// ----- the adaptor -------------------------------------------------------------------------------
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
  connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
  connect(item, &StatusNotifierItem::statusChanged, this, &StatusNotifierItemAdaptor::NewStatus);
}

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

// How long items wait for a watcher's host to appear before they register anyway, and how long
// after it appeared.
constexpr int HostWaitMs = 2000;
constexpr int HostSettleMs = 500;
// The next registration goes out this long after one that has not been answered yet.
constexpr int UnansweredAfterMs = 50;
// The items of a round show their pictures this long after the host has read all of them (time
// for the host to lay the last one out), or this long after the last registration was answered
// if the host never read them all.
constexpr int UnveilGraceMs = 150;
constexpr int UnveilLimitMs = 1500;

struct KnownHost {
  const char* process;  // the watcher's process or its parent, as /proc names it
  const char* busName;  // or a name the watcher's connection owns; null if none tells
  StatusNotifierHost::HostRule rule;
};
// A fifth of a second between registrations keeps all five within a second.
const KnownHost KnownHosts[] = {
    {"gnome-shell", "org.gnome.Shell", {true, 0, StatusNotifierItem::Veil::Passive}},
    {"xfce4-panel", nullptr, {true, 200, StatusNotifierItem::Veil::Transparent}},
};

// The short name the kernel keeps for a process, and its parent's id.
QString ProcessName(uint pid) {
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!comm.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(comm.readAll()).trimmed();
}
uint ParentOf(uint pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, the last ')' ends it.
  const QByteArray line = stat.readAll();
  const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return rest.size() > 1 ? rest[1].toUInt() : 0;
}

}  // namespace

StatusNotifierHost::HostRule StatusNotifierHost::RuleFor(const QStringList& processNames,
                                                         const QStringList& busNames) {
  for (const KnownHost& host : KnownHosts) {
    if (processNames.contains(QLatin1String(host.process)) ||
        (host.busName && busNames.contains(QLatin1String(host.busName)))) {
      return host.rule;
    }
  }
  return {};
}

StatusNotifierHost::HostRule StatusNotifierHost::WatcherRule(const QDBusConnection& bus) {
  QDBusConnectionInterface* daemon = bus.interface();
  if (!daemon) return {};
  // Answered by the bus daemon, not by the panel: a panel that hangs cannot hang the player here.
  const QString watcher = daemon->serviceOwner(WatcherService).value();
  if (watcher.isEmpty()) return {};
  QStringList busNames;
  for (const KnownHost& host : KnownHosts) {
    if (host.busName && daemon->serviceOwner(QLatin1String(host.busName)).value() == watcher) {
      busNames.append(QLatin1String(host.busName));
    }
  }
  QStringList processNames;
  const uint pid = daemon->servicePid(watcher).value();
  if (pid != 0) {
    processNames.append(ProcessName(pid));
    if (const uint parent = ParentOf(pid)) processNames.append(ProcessName(parent));
  }
  return RuleFor(processNames, busNames);
}

StatusNotifierHost::StatusNotifierHost() {
  begin_.setSingleShot(true);
  begin_.setInterval(0);
  connect(&begin_, &QTimer::timeout, this, &StatusNotifierHost::Begin);
  pace_.setSingleShot(true);
  connect(&pace_, &QTimer::timeout, this, &StatusNotifierHost::RegisterNext);
  hostWait_.setSingleShot(true);
  connect(&hostWait_, &QTimer::timeout, this, &StatusNotifierHost::RegisterAll);
  unveil_.setSingleShot(true);
  connect(&unveil_, &QTimer::timeout, this, &StatusNotifierHost::Unveil);
  unveilLimit_.setSingleShot(true);
  connect(&unveilLimit_, &QTimer::timeout, this, &StatusNotifierHost::Unveil);

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  watcher_ = std::make_unique<QDBusServiceWatcher>(WatcherService, bus,
                                                   QDBusServiceWatcher::WatchForRegistration);
  bus.connect(WatcherService, WatcherPath, WatcherService,
              QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(HostRegistered()));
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
  item->SetPlace(int(items_.size()));
  connect(item, &StatusNotifierItem::pictureRead, this, &StatusNotifierHost::MaybeUnveil);
  if (!started_) {
    begin_.start();  // the icons shown in the same pass go together
    return;
  }
  // Shown later, alone: it takes the place the host gives a new item, and shows with the round
  // that is still veiled, if there is one.
  item->SetVeil(AnyVeiled() ? rule_.veil : StatusNotifierItem::Veil::None);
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
    MaybeUnveil();
  }
}

void StatusNotifierHost::Cancel() {
  begin_.stop();
  pace_.stop();
  hostWait_.stop();
  unveil_.stop();
  unveilLimit_.stop();
  delete asking_;
  asking_ = nullptr;
  started_ = false;
  queue_.clear();
  delete inFlight_;
  inFlight_ = nullptr;
  sending_ = nullptr;
}

void StatusNotifierHost::Begin() {
  if (items_.empty() || started_ || asking_ || hostWait_.isActive() || !WatcherPresent()) return;
  // Asked without waiting: a panel that hangs must not hang the player.
  asking_ = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(
          QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("Get"))
          << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered")),
      this);
  connect(asking_, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (w != asking_) return;
    asking_ = nullptr;
    const QDBusMessage answer = w->reply();
    const bool hostThere = answer.type() == QDBusMessage::ReplyMessage &&
                           answer.arguments().value(0).value<QDBusVariant>().variant().toBool();
    if (hostThere) {
      RegisterAll();
    } else {
      hostSeen_ = false;
      hostWait_.start(HostWaitMs);
    }
  });
}

void StatusNotifierHost::HostRegistered() {
  // A host that has just registered is still reading the items the watcher has: one that
  // registers meanwhile can reach it twice (gtk-sni-tray then shows it twice) or out of turn.
  if (hostWait_.isActive() && !hostSeen_) {
    hostSeen_ = true;
    hostWait_.start(HostSettleMs);
  }
}

void StatusNotifierHost::RegisterAll() {
  if (started_ || items_.empty()) return;
  started_ = true;
  // The host lays the round out while the items are veiled, and they show together at the end:
  // none is drawn in a partial row that then shifts (a host that puts new items first would
  // push each drawn one along as the next arrives).
  rule_ = WatcherRule(QDBusConnection::sessionBus());
  for (StatusNotifierItem* item : items_) item->SetVeil(rule_.veil);
  if (rule_.newFirst) {
    queue_.assign(items_.rbegin(), items_.rend());
  } else {
    queue_.assign(items_.begin(), items_.end());
  }
  RegisterNext();
}

void StatusNotifierHost::RegisterNext() {
  if (pace_.isActive() || queue_.empty()) return;
  // A paced host gets one at a time; others get the next one as soon as this one is answered or
  // a moment after it went out, whichever comes first (GNOME Shell answers only once it has set
  // the icon up, up to a few hundred milliseconds on a busy machine), so that five arrive within
  // a second and still in order.
  if (inFlight_ && rule_.paceMs > 0) return;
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
    if (w != inFlight_) return;  // an earlier one, answered late, or one cancelled
    inFlight_ = nullptr;
    sending_ = nullptr;
    if (rule_.paceMs > 0) {
      pace_.start(rule_.paceMs);
    } else {
      pace_.stop();
      RegisterNext();
    }
    MaybeUnveil();
  });
  if (rule_.paceMs == 0) pace_.start(UnansweredAfterMs);
}

bool StatusNotifierHost::AnyVeiled() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const StatusNotifierItem* i) { return i->Veiled(); });
}

void StatusNotifierHost::MaybeUnveil() {
  if (!started_ || inFlight_ || !queue_.empty() || !AnyVeiled()) return;
  if (!unveilLimit_.isActive()) unveilLimit_.start(UnveilLimitMs);
  const bool allRead = std::all_of(items_.begin(), items_.end(), [](const StatusNotifierItem* i) {
    return !i->Veiled() || i->PictureRead();
  });
  if (allRead && !unveil_.isActive()) unveil_.start(UnveilGraceMs);
}

void StatusNotifierHost::Unveil() {
  unveil_.stop();
  unveilLimit_.stop();
  for (StatusNotifierItem* item : items_) item->SetVeil(StatusNotifierItem::Veil::None);
}

}  // namespace brellow::qt
