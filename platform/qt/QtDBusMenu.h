#pragma once
// The popup menu exported over D-Bus (com.canonical.dbusmenu), for tray hosts that show an item's
// menu themselves. The same item data that builds the QMenu on XEmbed hosts drives it: the host
// reads the layout, and a pick runs the item's Click, as a pick in the QMenu does.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <string>
#include <vector>

#include "platform/Components.h"

namespace brellow::qt {

// (ia{sv}av): an item, its properties and its children (each a variant holding the same type).
struct DBusMenuLayoutItem {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuLayoutItem> children;
};
// (ia{sv}): an item's properties.
struct DBusMenuItem {
  int id = 0;
  QVariantMap properties;
};
// (ias): the names of an item's properties that went back to their defaults.
struct DBusMenuItemKeys {
  int id = 0;
  QStringList properties;
};
// (isvu): one event of EventGroup.
struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using DBusMenuItemList = QList<DBusMenuItem>;
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event);

// Registers the types above with Qt's meta-type and D-Bus systems (once per process).
void RegisterDBusMenuTypes();

// A caption as a DBusMenu label: "&x" marks the mnemonic, which DBusMenu writes "_x"; "&&" is a
// literal "&"; a literal "_" must be doubled there.
QString DBusMenuLabel(const std::string& caption);

// Serves one popup menu at one object path of one connection. Item ids are given out once per
// item object and never reused, so a host's ids stay valid across refreshes; the root is 0.
//
// What a host reads is the menu as it would show if it opened now: after every event the
// program dispatches, the exporter reads the items through the menu's Preview and tells the
// hosts what changed, so a host that never asks for a refresh still sees the current marks.
//
// Every call is bounded: a group call does each distinct id once, and one that names more than
// MaxGroup ids or events (or a call asking for more than MaxNames properties) is refused with
// InvalidArgs before any of it is read.
class DBusMenuExporter final : public QObject {
  Q_OBJECT

 public:
  // Far above what a menu of a few dozen items ever needs from one call.
  static constexpr int MaxGroup = 1024;
  static constexpr int MaxNames = 256;

  // `menu` is looked up each time (the icon's menu may change); the items must outlive the
  // exporter's use of them, which ends with the exporter. `program` runs the menu's events; the
  // exporter follows the menu after each of them (none followed without one).
  DBusMenuExporter(QDBusConnection connection, QString path, plat::TPopupMenu* const& menu,
                   plat::IProgram* program);
  ~DBusMenuExporter() override;
  bool Exported() const { return exported_; }
  bool Has(int id) const;
  const QString& Path() const { return path_; }
  QDBusConnection& Connection() { return connection_; }
  uint Revision() const { return revision_; }

  // Reads the items' data again and tells the host what changed: ItemsPropertiesUpdated for
  // changed properties, LayoutUpdated only when items came, went or moved; either way the
  // revision moves on. Returns whether anything changed.
  bool Refresh();
  // Runs the menu's OnPopup, then Refresh: what a host's AboutToShow on the root asks for.
  bool Prepare();
  // Reads the items as the menu would show now (its Preview), and tells the host what changed.
  bool Follow();

  // One call to the object: answers it (or leaves it to Qt's introspection and returns false).
  bool Handle(const QDBusMessage& call);
  static QString Introspection();

 private:
  // What was last exported: each item's properties and each item's children, by id.
  struct Snapshot {
    std::map<int, QVariantMap> properties;
    std::map<int, std::vector<int>> children;
    std::map<int, plat::TMenuItem*> items;
    std::map<int, int> parents;
  };
  Snapshot Take();
  bool Publish(Snapshot next);
  void Add(Snapshot& shot, int parent, const std::vector<plat::TMenuItem*>& items);
  int IdOf(const plat::TMenuItem* item);
  QVariantMap PropertiesOf(const plat::TMenuItem& item);
  QByteArray PngOf(int index);
  DBusMenuLayoutItem Layout(int id, int depth, const QStringList& names) const;
  // The item behind `id` when a pick of it is one the exported menu offers: shown visible and
  // enabled, with visible and enabled parents, not a separator and not a submenu.
  plat::TMenuItem* Pickable(int id) const;
  // A pick of `id` (when it is pickable), once control is back in the event loop.
  void Pick(int id);

  // The calls, each answering `call`.
  void GetLayout(const QDBusMessage& call);
  void GetGroupProperties(const QDBusMessage& call);
  void GetProperty(const QDBusMessage& call);
  void Event(const QDBusMessage& call);
  void EventGroup(const QDBusMessage& call);
  void AboutToShow(const QDBusMessage& call);
  void AboutToShowGroup(const QDBusMessage& call);
  bool Properties(const QDBusMessage& call);
  QVariantMap OwnProperties() const;
  void Reply(const QDBusMessage& call, const QVariantList& values);
  void Refuse(const QDBusMessage& call, const QString& error, const QString& text);

  QDBusConnection connection_;
  QString path_;
  plat::TPopupMenu* const& menu_;
  plat::IProgram* program_;
  std::map<const plat::TMenuItem*, int> ids_;
  int nextId_ = 1;
  uint revision_ = 1;
  Snapshot shown_;
  // The menu's pictures as PNG, by index, with the picture each was made from.
  struct Png {
    plat::TBitmap from;
    QByteArray bytes;
  };
  const plat::TImageList* pngImages_ = nullptr;
  std::map<int, Png> pngs_;
  bool preparing_ = false;
  bool exported_ = false;
  QDBusVirtualObject* object_ = nullptr;
};

}  // namespace brellow::qt

Q_DECLARE_METATYPE(brellow::qt::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(brellow::qt::DBusMenuItem)
Q_DECLARE_METATYPE(brellow::qt::DBusMenuItemKeys)
Q_DECLARE_METATYPE(brellow::qt::DBusMenuEvent)
