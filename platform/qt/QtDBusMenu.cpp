/*
 * Publishes a popup menu of the components on D-Bus as a com.canonical.dbusmenu object. The
 * constructor takes a snapshot of the menu tree, registers a virtual object at the path, and
 * watches the program's events. After each event it takes the snapshot again and signals only what
 * differs. Calls from the host reach Handle, which dispatches them by member and signature. Every
 * answer comes from the last published snapshot (`shown_`), never from the live items. Clicks are
 * checked against that snapshot and run later from the event loop. The marshalling operators must
 * be registered through RegisterDBusMenuTypes before any of these types cross the bus, and the
 * constructor does that first.
 */
#include "platform/qt/QtDBusMenu.h"

#include <QBuffer>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <optional>
#include <set>
#include <utility>

#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {

// ----- marshalling -------------------------------------------------------------------------------
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayoutItem& item) {
  // Written as the structure (i a{sv} av): id, properties, then the children, each wrapped in a
  // variant holding its own nested layout structure, recursively to any depth.
  arg.beginStructure();
  arg << item.id << item.properties;
  // The array's element type is QDBusVariant, so the children go out as `av` rather than as an
  // array of structures.
  arg.beginArray(qMetaTypeId<QDBusVariant>());
  for (const DBusMenuLayoutItem& child : item.children) {
    arg << QDBusVariant(QVariant::fromValue(child));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

// Mirrors the writer: each child variant carries a QDBusArgument that is read recursively into a
// fresh item.
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayoutItem& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  // Cleared first so that reading into a reused item does not append to children left over from
  // before.
  item.children.clear();
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    DBusMenuLayoutItem childItem;
    child.variant().value<QDBusArgument>() >> childItem;
    item.children.append(childItem);
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItem& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItem& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& keys) {
  arg.beginStructure();
  arg << keys.id << keys.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& keys) {
  arg.beginStructure();
  arg >> keys.id >> keys.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event) {
  arg.beginStructure();
  arg << event.id << event.eventId << event.data << event.timestamp;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event) {
  arg.beginStructure();
  arg >> event.id >> event.eventId >> event.data >> event.timestamp;
  arg.endStructure();
  return arg;
}

// A function-local static initialiser runs once, even across threads, so later calls register
// nothing again.
void RegisterDBusMenuTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<QList<int>>();
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    return true;
  }();
  (void)done;
}

// Turns the components' accelerator marks into dbusmenu's. For example, "Save && E&xit_now"
// becomes "Save & E_xit__now": "&&" gives a literal "&", "&x" gives "_x", and "_" is doubled.
QString DBusMenuLabel(const std::string& caption) {
  const QString text = FromLocal(caption);
  QString label;
  label.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // Literal underscores are doubled so the host does not take them as mnemonic marks.
    if (c == u'_') {
      label += QStringLiteral("__");
    } else if (c != u'&') {
      label += c;
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      label += u'&';
      ++i;
    } else if (i + 1 < text.size()) {
      label += u'_';
    }  // a lone "&" at the very end marks nothing
  }
  return label;
}

namespace {

const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString IntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// An empty list of names asks for every property. Names the item lacks are skipped silently rather
// than reported.
QVariantMap Filtered(const QVariantMap& all, const QStringList& names) {
  if (names.isEmpty()) return all;
  QVariantMap some;
  for (const QString& name : names) {
    const auto it = all.find(name);
    if (it != all.end()) some.insert(name, *it);
  }
  return some;
}

// An array argument as the call carries it: Qt leaves arrays of numbers and of structures
// unread (a QDBusArgument over the message) until someone reads them.
bool IsUnread(const QVariant& value) {
  return value.metaType() == QMetaType::fromType<QDBusArgument>();
}

// The ints of an `ai` argument, at most `cap` of them: nothing when it holds more, read no
// further than the first one past the cap.
std::optional<QList<int>> ReadIds(const QVariant& value, int cap) {
  QList<int> ids;
  // Already-read arguments are converted whole, then checked against the cap.
  if (!IsUnread(value)) {
    ids = qdbus_cast<QList<int>>(value);
    if (ids.size() > cap) return std::nullopt;
    return ids;
  }
  const QDBusArgument arg = value.value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    // Stops before reading the element past the cap. With cap 3 and four ids, it returns nothing
    // just as the fourth id is about to be read.
    if (ids.size() == cap) return std::nullopt;
    int id = 0;
    arg >> id;
    ids.append(id);
  }
  arg.endArray();
  return ids;
}

// Only the fields the exporter acts on: the item id and the event name.
struct EventRef {
  int id;
  QString eventId;
};

// The ids and names of an `a(isvu)` argument, at most `cap` events: nothing when it holds more.
// The events are counted first, stepping over each one whole, so a call past the cap costs no
// reading of its contents; the data and timestamps are never read (no event here uses them).
std::optional<std::vector<EventRef>> ReadEvents(const QVariant& value, int cap) {
  // As in ReadIds, an argument Qt has already read is converted whole and then checked.
  if (!IsUnread(value)) {
    const DBusMenuEventList all = qdbus_cast<DBusMenuEventList>(value);
    if (all.size() > cap) return std::nullopt;
    std::vector<EventRef> events;
    for (const DBusMenuEvent& e : all) events.push_back({e.id, e.eventId});
    return events;
  }
  {
    // The first pass only counts events. Its reader lives in this block, and the pass that reads
    // ids and names uses a reader of its own.
    const QDBusArgument counting = value.value<QDBusArgument>();
    int count = 0;
    counting.beginArray();
    while (!counting.atEnd()) {
      if (count == cap) return std::nullopt;
      ++count;
      // Entering and leaving the structure without reading anything steps over one whole event.
      counting.beginStructure();
      counting.endStructure();
    }
    counting.endArray();
  }
  std::vector<EventRef> events;
  const QDBusArgument arg = value.value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    EventRef e{0, {}};
    arg.beginStructure();
    // Only the id and name are read; endStructure passes over the variant data and the timestamp.
    arg >> e.id >> e.eventId;
    arg.endStructure();
    events.push_back(std::move(e));
  }
  arg.endArray();
  return events;
}

// Each value once, in the order of its first appearance.
template <class T, class Key>
std::vector<T> Distinct(const std::vector<T>& all, Key key) {
  std::vector<T> once;
  std::set<decltype(key(all.front()))> seen;
  for (const T& v : all) {
    if (seen.insert(key(v)).second) once.push_back(v);
  }
  return once;
}

// The same filter for plain ids; for example, [3, 0, 3, 0] becomes [3, 0].
QList<int> DistinctIds(const QList<int>& ids) {
  QList<int> once;
  std::set<int> seen;
  for (int id : ids) {
    if (seen.insert(id).second) once.append(id);
  }
  return once;
}

// The object on the bus: each call goes to the exporter as it came, its arguments unread.
class DBusMenuObject final : public QDBusVirtualObject {
 public:
  // The exporter is the QObject parent, so the virtual object goes with it.
  DBusMenuObject(DBusMenuExporter* menu) : QDBusVirtualObject(menu), menu_(menu) {}
  // A false return lets Qt answer the call itself, as it does for introspection.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    return menu_->Handle(message);
  }
  QString introspect(const QString&) const override { return DBusMenuExporter::Introspection(); }

 private:
  DBusMenuExporter* menu_;
};

}  // namespace

// ----- the exporter ------------------------------------------------------------------------------
DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QString path,
                                   plat::TPopupMenu* const& menu, plat::IProgram* program)
    : connection_(std::move(connection)), path_(std::move(path)), menu_(menu), program_(program) {
  // Runs before the first snapshot and before registration, so the types are known by the time a
  // host's first call arrives.
  RegisterDBusMenuTypes();
  // Complete before the host first asks: a host may show the first layout it reads.
  shown_ = Take();
  object_ = new DBusMenuObject(this);
  // SingleNode covers only this exact path. `exported_` records success, so the destructor
  // unregisters only a path that was actually registered.
  exported_ = connection_.registerVirtualObject(path_, object_, QDBusConnection::SingleNode);
  // The observer is keyed by `this`, which the destructor uses to remove it. Follow runs after
  // each event the program handles.
  if (program_) program_->AddEventObserver(this, [this] { Follow(); });
}

DBusMenuExporter::~DBusMenuExporter() {
  if (program_) program_->RemoveEventObserver(this);
  if (exported_) connection_.unregisterObject(path_);
}

// An item gets an id the first time its pointer is seen and keeps it as long as the exporter
// lives, so ids stay stable across snapshots and hosts can keep referring to them.
int DBusMenuExporter::IdOf(const plat::TMenuItem* item) {
  const auto [it, added] = ids_.try_emplace(item, nextId_);
  if (added) ++nextId_;
  return it->second;
}

// The pictures are encoded once each: the menu is read again after every event the program
// handles, and its pictures hardly ever change.
QByteArray DBusMenuExporter::PngOf(int index) {
  // The cache belongs to one image list. Switching to another list, or to none, drops every cached
  // encoding.
  const plat::TImageList* images = menu_ ? menu_->Images : nullptr;
  if (images != pngImages_) {
    pngs_.clear();
    pngImages_ = images;
  }
  if (!images || index < 0 || index >= static_cast<int>(images->Images.size())) return {};
  const plat::TBitmap& bitmap = images->Images[std::size_t(index)];
  const auto known = pngs_.find(index);
  // A cached encoding is reused only while the bitmap's width, height and pixels equal the ones it
  // was made from; otherwise the bitmap is encoded again.
  if (known != pngs_.end() && known->second.from.Width == bitmap.Width &&
      known->second.from.Height == bitmap.Height && known->second.from.Pixels == bitmap.Pixels) {
    return known->second.bytes;
  }
  QByteArray png;
  const QImage image = ToQImage(bitmap);
  // A null image caches empty bytes, and PropertiesOf then sends no icon-data for the item.
  if (!image.isNull()) {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  pngs_[index] = Png{bitmap, png};
  return png;
}

// Every item reports enabled and visible. A separator reports only those two plus its type.
QVariantMap DBusMenuExporter::PropertiesOf(const plat::TMenuItem& item) {
  QVariantMap p;
  p.insert(QStringLiteral("enabled"), item.Enabled);
  p.insert(QStringLiteral("visible"), item.Visible);
  if (item.IsSeparator()) {
    p.insert(QStringLiteral("type"), QStringLiteral("separator"));
    return p;
  }
  p.insert(QStringLiteral("label"), DBusMenuLabel(item.Caption));
  const QByteArray png = PngOf(item.ImageIndex);
  if (!png.isEmpty()) p.insert(QStringLiteral("icon-data"), png);
  // Every item that can carry a check mark says so, checked or not: a host that draws check
  // boxes (GTK's) lines its rows up by them, and rows of one family that differ in type come out
  // with stray or missing boxes.
  if (item.Checkable || item.Checked) {
    p.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
    p.insert(QStringLiteral("toggle-state"), item.Checked ? 1 : 0);
  }
  // children-display is set only on items that have subitems; the host treats these as submenus.
  if (!item.Items.empty()) p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
  return p;
}

// Builds the tree depth-first. The parent's children list is created even when empty, so every
// shown id has an entry in `children`, which Pickable reads with at().
void DBusMenuExporter::Add(Snapshot& shot, int parent, const std::vector<plat::TMenuItem*>& items) {
  std::vector<int>& children = shot.children[parent];
  for (plat::TMenuItem* item : items) {
    if (!item) continue;
    const int id = IdOf(item);
    // An item listed twice would give a host two entries with one id; the first one counts.
    if (shot.items.count(id)) continue;
    children.push_back(id);
    shot.items[id] = item;
    shot.parents[id] = parent;
    shot.properties[id] = PropertiesOf(*item);
    Add(shot, id, item->Items);
  }
}

// The root, id 0, is always present with children-display, even when there is no menu; it then has
// no children.
DBusMenuExporter::Snapshot DBusMenuExporter::Take() {
  Snapshot shot;
  shot.properties[0] = {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
  // operator[] creates the root's empty list, so the root has a children entry even when the menu
  // has no items.
  shot.children[0];
  if (menu_) Add(shot, 0, menu_->Items);
  return shot;
}

// Compares the property maps of ids present in both snapshots. For example, old {label "A",
// enabled true} against new {label "B", enabled true, icon-data} puts label and icon-data in
// `updated` and leaves `removed` empty. Ids that disappear are covered by the layout comparison.
bool DBusMenuExporter::Publish(Snapshot next) {
  DBusMenuItemList updated;
  DBusMenuItemKeysList removed;
  for (const auto& [id, props] : next.properties) {
    const auto old = shown_.properties.find(id);
    if (old == shown_.properties.end()) continue;  // new items come with the new layout
    DBusMenuItem changed{id, {}};
    DBusMenuItemKeys gone{id, {}};
    for (auto it = props.begin(); it != props.end(); ++it) {
      if (old->second.value(it.key()) != it.value())
        changed.properties.insert(it.key(), it.value());
    }
    for (auto it = old->second.begin(); it != old->second.end(); ++it) {
      if (!props.contains(it.key())) gone.properties.append(it.key());
    }
    if (!changed.properties.isEmpty()) updated.append(changed);
    if (!gone.properties.isEmpty()) removed.append(gone);
  }
  // The whole children map is compared, so adding, removing or reordering items anywhere counts as
  // a layout change.
  const bool layoutChanged = next.children != shown_.children;
  const bool propertiesChanged = !updated.isEmpty() || !removed.isEmpty();
  // Stored even when nothing changed, so the next comparison starts from this snapshot.
  shown_ = std::move(next);
  if (!layoutChanged && !propertiesChanged) return false;
  // A host that compares revisions sees every change, marks included.
  ++revision_;
  if (propertiesChanged) {
    QDBusMessage signal =
        QDBusMessage::createSignal(path_, MenuInterface, QStringLiteral("ItemsPropertiesUpdated"));
    signal << QVariant::fromValue(updated) << QVariant::fromValue(removed);
    connection_.send(signal);
  }
  // A host rebuilds the whole menu on LayoutUpdated (and lxqt-panel closes an open one), so it
  // goes out only when the tree itself changed.
  if (layoutChanged) {
    QDBusMessage signal =
        QDBusMessage::createSignal(path_, MenuInterface, QStringLiteral("LayoutUpdated"));
    // Parent 0 tells the host to fetch the tree again from the root.
    signal << revision_ << 0;
    connection_.send(signal);
  }
  return true;
}

bool DBusMenuExporter::Refresh() {
  return Publish(Take());
}

// Runs the menu's OnPopup, if it has one, then publishes whatever that handler changed. Returns
// whether anything was sent.
bool DBusMenuExporter::Prepare() {
  plat::TPopupMenu* menu = menu_;
  if (menu && menu->OnPopup) {
    // The refresh below tells the host what the opening changed; the exporter does not follow
    // the opening's own event as well.
    preparing_ = true;
    // Dispatch runs the handler as a program event. The observers that fire afterwards call
    // Follow, which returns at once while `preparing_` is set.
    menu->Program().Dispatch([menu] { menu->OnPopup(menu); });
    preparing_ = false;
  }
  return Refresh();
}

// Publishes only when the menu's Preview runs the callback and returns true; otherwise nothing is
// sent. Returns whether anything was published.
bool DBusMenuExporter::Follow() {
  plat::TPopupMenu* menu = menu_;
  if (preparing_) return false;
  // With no menu, the refresh publishes an empty root.
  if (!menu) return Refresh();
  Snapshot next;
  if (!menu->Preview([&] { next = Take(); })) return false;
  return Publish(std::move(next));
}

// Builds the layout from `shown_` only. A depth of 1 gives the item and its direct children; a
// depth of -1 never reaches 0 and so gives the whole subtree. at() requires a known id, which
// callers check with Has; children are always known ids.
DBusMenuLayoutItem DBusMenuExporter::Layout(int id, int depth, const QStringList& names) const {
  DBusMenuLayoutItem item;
  item.id = id;
  item.properties = Filtered(shown_.properties.at(id), names);
  if (depth == 0) return item;
  const auto children = shown_.children.find(id);
  if (children == shown_.children.end()) return item;
  for (int child : children->second) item.children.append(Layout(child, depth - 1, names));
  return item;
}

bool DBusMenuExporter::Has(int id) const {
  return shown_.properties.count(id) != 0;
}

// An item can be picked only if the last shown snapshot holds it as a non-separator with no
// children, and every item from it up to the root is visible and enabled.
plat::TMenuItem* DBusMenuExporter::Pickable(int id) const {
  const auto found = shown_.items.find(id);
  if (found == shown_.items.end()) return nullptr;
  // Judged by what the host was shown: between openings the items themselves keep the data of
  // the last one.
  const QVariantMap& props = shown_.properties.at(id);
  if (props.contains(QStringLiteral("type")) || !shown_.children.at(id).empty()) return nullptr;
  // Walks up the parents until it reaches 0; the root's own properties are not checked.
  for (int at = id; at != 0; at = shown_.parents.at(at)) {
    const QVariantMap& step = shown_.properties.at(at);
    if (!step.value(QStringLiteral("visible")).toBool() ||
        !step.value(QStringLiteral("enabled")).toBool()) {
      return nullptr;
    }
  }
  return found->second;
}

// Checked both now and when the timer fires, because a snapshot published in between may have
// removed or disabled the item.
void DBusMenuExporter::Pick(int id) {
  if (!Pickable(id)) return;
  // As after a pick in the QMenu: the item's Click runs once control is back in the event loop,
  // not inside the delivery of the host's call (it may open a dialog).
  QTimer::singleShot(0, this, [this, id] {
    if (plat::TMenuItem* item = Pickable(id)) item->Click();
  });
}

// ----- the calls ---------------------------------------------------------------------------------
void DBusMenuExporter::Reply(const QDBusMessage& call, const QVariantList& values) {
  // Nothing is sent when the caller asked for no reply.
  if (call.isReplyRequired()) connection_.send(call.createReply(values));
}

void DBusMenuExporter::Refuse(const QDBusMessage& call, const QString& error, const QString& text) {
  if (call.isReplyRequired()) connection_.send(call.createErrorReply(error, text));
}

// Returns true for every call it answers, refusals included. Qt answers only the calls for which
// it returns false. A call without an interface is treated as a menu call.
bool DBusMenuExporter::Handle(const QDBusMessage& call) {
  if (call.type() != QDBusMessage::MethodCallMessage) return false;
  const QString interface = call.interface();
  if (interface == IntrospectableInterface) return false;  // Qt answers from Introspection()
  if (interface == PropertiesInterface) return Properties(call);
  if (!interface.isEmpty() && interface != MenuInterface) {
    Refuse(call, QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
           QStringLiteral("No interface %1 at %2").arg(interface, path_));
    return true;
  }
  struct Method {
    const char* name;
    const char* signature;
    void (DBusMenuExporter::*answer)(const QDBusMessage&);
  };
  // Signatures must match exactly, so each handler can index its arguments without checking their
  // count or types.
  static constexpr Method methods[] = {
      {"GetLayout", "iias", &DBusMenuExporter::GetLayout},
      {"GetGroupProperties", "aias", &DBusMenuExporter::GetGroupProperties},
      {"GetProperty", "is", &DBusMenuExporter::GetProperty},
      {"Event", "isvu", &DBusMenuExporter::Event},
      {"EventGroup", "a(isvu)", &DBusMenuExporter::EventGroup},
      {"AboutToShow", "i", &DBusMenuExporter::AboutToShow},
      {"AboutToShowGroup", "ai", &DBusMenuExporter::AboutToShowGroup},
  };
  for (const Method& m : methods) {
    if (call.member() != QLatin1String(m.name)) continue;
    if (call.signature() != QLatin1String(m.signature)) {
      Refuse(call, InvalidArgs,
             QStringLiteral("%1 takes (%2), not (%3)")
                 .arg(call.member(), QLatin1String(m.signature), call.signature()));
    } else {
      (this->*m.answer)(call);
    }
    return true;
  }
  Refuse(call, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
         QStringLiteral("No method %1 (%2) in %3")
             .arg(call.member(), call.signature(), MenuInterface));
  return true;
}

// A negative depth means the whole subtree. The name count is checked before the id.
void DBusMenuExporter::GetLayout(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  const int parentId = args[0].toInt();
  const int depth = args[1].toInt();
  const QStringList names = args[2].toStringList();
  if (names.size() > MaxNames) {
    Refuse(call, InvalidArgs, QStringLiteral("More than %1 property names").arg(MaxNames));
    return;
  }
  // Ids come from the host and may be stale; Layout needs an id that is present in the snapshot.
  if (!Has(parentId)) {
    Refuse(call, InvalidArgs, QStringLiteral("No menu item %1").arg(parentId));
    return;
  }
  const DBusMenuLayoutItem layout = Layout(parentId, depth < 0 ? -1 : depth, names);
  Reply(call, {revision_, QVariant::fromValue(layout)});
}

// Lists longer than MaxGroup are refused before their ids are read past the cap.
void DBusMenuExporter::GetGroupProperties(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  const std::optional<QList<int>> ids = ReadIds(args[0], MaxGroup);
  const QStringList names = args[1].toStringList();
  if (!ids || names.size() > MaxNames) {
    Refuse(call, InvalidArgs,
           QStringLiteral("More than %1 ids or %2 property names").arg(MaxGroup).arg(MaxNames));
    return;
  }
  DBusMenuItemList items;
  if (ids->isEmpty()) {
    // No ids asks for every item.
    for (const auto& [id, props] : shown_.properties) items.append({id, Filtered(props, names)});
  } else {
    // Each id is answered once. Unknown ids are left out without an error.
    for (int id : DistinctIds(*ids)) {
      if (Has(id)) items.append({id, Filtered(shown_.properties.at(id), names)});
    }
  }
  Reply(call, {QVariant::fromValue(items)});
}

void DBusMenuExporter::GetProperty(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  const int id = args[0].toInt();
  const QString name = args[1].toString();
  // An unknown id and a missing property both give an invalid QVariant and therefore the same
  // refusal.
  const QVariant value = Has(id) ? shown_.properties.at(id).value(name) : QVariant();
  if (!value.isValid()) {
    Refuse(call, InvalidArgs, QStringLiteral("No property %1 on menu item %2").arg(name).arg(id));
    return;
  }
  Reply(call, {QVariant::fromValue(QDBusVariant(value))});
}

void DBusMenuExporter::Event(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  const int id = args[0].toInt();
  if (!Has(id)) {
    Refuse(call, InvalidArgs, QStringLiteral("No menu item %1").arg(id));
    return;
  }
  // Opened, closed, hovered: nothing.
  if (args[1].toString() == QStringLiteral("clicked")) Pick(id);
  Reply(call, {});
}

// Duplicates are removed by (id, name) pair. For example, [(5, clicked), (5, clicked), (9,
// clicked)] with 9 unknown picks 5 once and replies with errors [9].
void DBusMenuExporter::EventGroup(const QDBusMessage& call) {
  const std::optional<std::vector<EventRef>> events = ReadEvents(call.arguments()[0], MaxGroup);
  if (!events) {
    Refuse(call, InvalidArgs, QStringLiteral("More than %1 events").arg(MaxGroup));
    return;
  }
  QList<int> errors;
  std::set<int> reported;
  for (const EventRef& e : Distinct(
           *events, [](const EventRef& r) { return std::pair<int, QString>(r.id, r.eventId); })) {
    if (!Has(e.id)) {
      // An unknown id is reported once, even if it came with several different event names.
      if (reported.insert(e.id).second) errors.append(e.id);
    } else if (e.eventId == QStringLiteral("clicked")) {
      Pick(e.id);
    }
  }
  Reply(call, {QVariant::fromValue(errors)});
}

void DBusMenuExporter::AboutToShow(const QDBusMessage& call) {
  const int id = call.arguments()[0].toInt();
  if (!Has(id)) {
    Refuse(call, InvalidArgs, QStringLiteral("No menu item %1").arg(id));
    return;
  }
  // The root is what a host opens from the icon: refresh it as a QMenu is refreshed before it
  // shows. Submenus hold no refresh of their own.
  const bool needUpdate = id == 0 && Prepare();
  Reply(call, {needUpdate});
}

// Answers like AboutToShow for each id: unknown ids go into idErrors, and the root is prepared at
// most once.
void DBusMenuExporter::AboutToShowGroup(const QDBusMessage& call) {
  const std::optional<QList<int>> ids = ReadIds(call.arguments()[0], MaxGroup);
  if (!ids) {
    Refuse(call, InvalidArgs, QStringLiteral("More than %1 ids").arg(MaxGroup));
    return;
  }
  QList<int> updatesNeeded;
  QList<int> idErrors;
  // Each id once: a refresh at most once, however often the root is named.
  for (int id : DistinctIds(*ids)) {
    if (!Has(id)) {
      idErrors.append(id);
    } else if (id == 0 && Prepare()) {
      updatesNeeded.append(id);
    }
  }
  Reply(call, {QVariant::fromValue(updatesNeeded), QVariant::fromValue(idErrors)});
}

// Version is unsigned, so it is marshalled as `u`, matching the type given in Introspection.
QVariantMap DBusMenuExporter::OwnProperties() const {
  return {
      {QStringLiteral("Version"), 3u},
      {QStringLiteral("TextDirection"),
       QGuiApplication::isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr")},
      {QStringLiteral("Status"), QStringLiteral("normal")},
      {QStringLiteral("IconThemePath"), QStringList()},
  };
}

// Serves only the menu interface's read-only properties. It always returns true, so every
// Properties call is answered here, including refusals.
bool DBusMenuExporter::Properties(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  const QString member = call.member();
  const QString signature = call.signature();
  // The signature checks below ensure args[0] exists before it is read. `ours` is false when it is
  // missing or names another interface.
  const bool ours = !args.isEmpty() && args[0].toString() == MenuInterface;
  if (member == QStringLiteral("Get") && signature == QStringLiteral("ss")) {
    const QVariant value = ours ? OwnProperties().value(args[1].toString()) : QVariant();
    if (!value.isValid()) {
      Refuse(call, InvalidArgs,
             QStringLiteral("No property %1 in %2").arg(args[1].toString(), args[0].toString()));
    } else {
      Reply(call, {QVariant::fromValue(QDBusVariant(value))});
    }
  } else if (member == QStringLiteral("GetAll") && signature == QStringLiteral("s")) {
    if (!ours) {
      Refuse(call, InvalidArgs, QStringLiteral("No interface %1 here").arg(args[0].toString()));
    } else {
      Reply(call, {OwnProperties()});
    }
  } else if (member == QStringLiteral("Set") && signature == QStringLiteral("ssv")) {
    Refuse(call, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
           QStringLiteral("The menu's properties are read-only"));
  } else {
    Refuse(call, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
           QStringLiteral("No method %1 (%2) in %3").arg(member, signature, PropertiesInterface));
  }
  return true;
}

// The interface element returned by introspect for this path. Its method arguments and property
// types need to match the methods table in Handle and the values from OwnProperties.
QString DBusMenuExporter::Introspection() {
  return QStringLiteral(
      "  <interface name=\"com.canonical.dbusmenu\">\n"
      "    <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
      "    <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
      "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
      "    <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
      "    <signal name=\"ItemsPropertiesUpdated\">\n"
      "      <arg name=\"updatedProps\" type=\"a(ia{sv})\" direction=\"out\"/>\n"
      "      <arg name=\"removedProps\" type=\"a(ias)\" direction=\"out\"/>\n"
      "    </signal>\n"
      "    <signal name=\"LayoutUpdated\">\n"
      "      <arg name=\"revision\" type=\"u\" direction=\"out\"/>\n"
      "      <arg name=\"parent\" type=\"i\" direction=\"out\"/>\n"
      "    </signal>\n"
      "    <signal name=\"ItemActivationRequested\">\n"
      "      <arg name=\"id\" type=\"i\" direction=\"out\"/>\n"
      "      <arg name=\"timestamp\" type=\"u\" direction=\"out\"/>\n"
      "    </signal>\n"
      "    <method name=\"GetLayout\">\n"
      "      <arg name=\"parentId\" type=\"i\" direction=\"in\"/>\n"
      "      <arg name=\"recursionDepth\" type=\"i\" direction=\"in\"/>\n"
      "      <arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>\n"
      "      <arg name=\"revision\" type=\"u\" direction=\"out\"/>\n"
      "      <arg name=\"layout\" type=\"(ia{sv}av)\" direction=\"out\"/>\n"
      "    </method>\n"
      "    <method name=\"GetGroupProperties\">\n"
      "      <arg name=\"ids\" type=\"ai\" direction=\"in\"/>\n"
      "      <arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>\n"
      "      <arg name=\"properties\" type=\"a(ia{sv})\" direction=\"out\"/>\n"
      "    </method>\n"
      "    <method name=\"GetProperty\">\n"
      "      <arg name=\"id\" type=\"i\" direction=\"in\"/>\n"
      "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
      "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
      "    </method>\n"
      "    <method name=\"Event\">\n"
      "      <arg name=\"id\" type=\"i\" direction=\"in\"/>\n"
      "      <arg name=\"eventId\" type=\"s\" direction=\"in\"/>\n"
      "      <arg name=\"data\" type=\"v\" direction=\"in\"/>\n"
      "      <arg name=\"timestamp\" type=\"u\" direction=\"in\"/>\n"
      "    </method>\n"
      "    <method name=\"EventGroup\">\n"
      "      <arg name=\"events\" type=\"a(isvu)\" direction=\"in\"/>\n"
      "      <arg name=\"idErrors\" type=\"ai\" direction=\"out\"/>\n"
      "    </method>\n"
      "    <method name=\"AboutToShow\">\n"
      "      <arg name=\"id\" type=\"i\" direction=\"in\"/>\n"
      "      <arg name=\"needUpdate\" type=\"b\" direction=\"out\"/>\n"
      "    </method>\n"
      "    <method name=\"AboutToShowGroup\">\n"
      "      <arg name=\"ids\" type=\"ai\" direction=\"in\"/>\n"
      "      <arg name=\"updatesNeeded\" type=\"ai\" direction=\"out\"/>\n"
      "      <arg name=\"idErrors\" type=\"ai\" direction=\"out\"/>\n"
      "    </method>\n"
      "  </interface>\n");
}

}  // namespace brellow::qt
