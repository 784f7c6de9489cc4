#pragma once
// The popup menu exported over D-Bus (com.canonical.dbusmenu), for tray hosts that show an item's
// menu themselves. The same item data that builds the QMenu on XEmbed hosts drives it: the host
// reads the layout, and a pick runs the item's Click, as a pick in the QMenu does.
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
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
class DBusMenuExporter final : public QObject {
  Q_OBJECT

 public:
  // `menu` is looked up each time (the icon's menu may change); the items must outlive the
  // exporter's use of them, which ends with the exporter.
  DBusMenuExporter(QDBusConnection connection, QString path, plat::TPopupMenu* const& menu);
  ~DBusMenuExporter() override;
  bool Exported() const { return exported_; }
  bool Has(int id) const;
  const QString& Path() const { return path_; }
  QDBusConnection& Connection() { return connection_; }

  // Reads the items' data again and tells the host what changed: ItemsPropertiesUpdated for
  // changed properties, LayoutUpdated only when items came, went or moved. Returns whether
  // anything changed.
  bool Refresh();
  // Runs the menu's OnPopup, then Refresh: what a host's AboutToShow on the root asks for.
  bool Prepare();

  // The D-Bus calls (through the adaptor).
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 DBusMenuLayoutItem& layout);
  DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
  // False when there is no item `id`; `value` is invalid when it lacks the property.
  bool GetProperty(int id, const QString& name, QVariant& value) const;
  // False when there is no item `id`.
  bool Event(int id, const QString& eventId);
  QList<int> EventGroup(const DBusMenuEventList& events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

 signals:
  void ItemsPropertiesUpdated(const QList<brellow::qt::DBusMenuItem>& updated,
                              const QList<brellow::qt::DBusMenuItemKeys>& removed);
  void LayoutUpdated(uint revision, int parent);

 private:
  // What was last exported: each item's properties and each item's children, by id.
  struct Snapshot {
    std::map<int, QVariantMap> properties;
    std::map<int, std::vector<int>> children;
    std::map<int, plat::TMenuItem*> items;
    std::map<int, int> parents;
  };
  Snapshot Take();
  void Add(Snapshot& shot, int parent, const std::vector<plat::TMenuItem*>& items);
  int IdOf(const plat::TMenuItem* item);
  DBusMenuLayoutItem Layout(int id, int depth, const QStringList& names) const;
  // The item behind `id` when a pick of it is one the shown menu would offer: visible and
  // enabled, with visible and enabled parents, not a separator and not a submenu.
  plat::TMenuItem* Pickable(int id) const;
  bool Click(int id);

  QDBusConnection connection_;
  QString path_;
  plat::TPopupMenu* const& menu_;
  std::map<const plat::TMenuItem*, int> ids_;
  int nextId_ = 1;
  uint revision_ = 1;
  Snapshot shown_;
  bool exported_ = false;
};

class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  explicit DBusMenuAdaptor(DBusMenuExporter* menu);
  uint Version() const { return 3; }
  QString TextDirection() const;
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

 public slots:
  // The QDBusMessage parameter is the call itself, for the error reply to an unknown id.
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 const QDBusMessage& call, brellow::qt::DBusMenuLayoutItem& layout);
  QList<brellow::qt::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                      const QStringList& propertyNames);
  QDBusVariant GetProperty(int id, const QString& name, const QDBusMessage& call);
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp,
             const QDBusMessage& call);
  QList<int> EventGroup(const QList<brellow::qt::DBusMenuEvent>& events);
  bool AboutToShow(int id, const QDBusMessage& call);
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

 signals:
  void ItemsPropertiesUpdated(const QList<brellow::qt::DBusMenuItem>& updatedProps,
                              const QList<brellow::qt::DBusMenuItemKeys>& removedProps);
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  void NoItem(const QDBusMessage& call, const QString& text);
  DBusMenuExporter* menu_;
};

}  // namespace brellow::qt

Q_DECLARE_METATYPE(brellow::qt::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(brellow::qt::DBusMenuItem)
Q_DECLARE_METATYPE(brellow::qt::DBusMenuItemKeys)
Q_DECLARE_METATYPE(brellow::qt::DBusMenuEvent)
