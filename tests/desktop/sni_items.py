#!/usr/bin/python3
"""Reads what the program shows a StatusNotifier host, over the world's session bus, the way a
panel reads it.

  sni_items.py props           one line per registered item, in the watcher's order:
                               service Id Title ToolTip-title IconPixmap-sizes Menu ItemIsMenu
  sni_items.py menu [N]        the menu of item N (default 1) after AboutToShow, one line per
                               item, depth first: depth id type enabled visible toggle label
                               (toggle: -1 none, 0 off, 1 on; type: item, separator, submenu)
  sni_items.py event N ID WHAT sends the menu of item N the event WHAT ("clicked") for item ID

Fields are separated by tabs; a missing property reads as "-".
"""
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(conn, dest, path, iface, method, args, reply):
    return conn.call_sync(dest, path, iface, method, args, GLib.VariantType(reply),
                          Gio.DBusCallFlags.NONE, 5000, None).unpack()


def prop(conn, dest, path, iface, name):
    try:
        return call(conn, dest, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", (iface, name)), "(v)")[0]
    except GLib.Error:
        return None


def items(conn):
    names = prop(conn, WATCHER, "/StatusNotifierWatcher", WATCHER,
                 "RegisteredStatusNotifierItems") or []
    out = []
    for name in names:
        # "service/path", or a bare service whose item lives on the usual path.
        slash = name.find("/")
        out.append((name[:slash], name[slash:]) if slash > 0 else (name, "/StatusNotifierItem"))
    return out


def show(value):
    return "-" if value is None else str(value)


def props(conn):
    for service, path in items(conn):
        get = lambda n: prop(conn, service, path, ITEM, n)
        tip = get("ToolTip")
        pixmaps = get("IconPixmap")
        sizes = ",".join("%dx%d" % (w, h) for w, h, _ in pixmaps) if pixmaps else None
        print("\t".join([service, show(get("Id")), show(get("Title")),
                         show(tip[2] if tip else None), show(sizes), show(get("Menu")),
                         show(get("ItemIsMenu"))]))


def menu_of(conn, n):
    service, path = items(conn)[n - 1]
    return service, prop(conn, service, path, ITEM, "Menu")


def menu(conn, n):
    service, path = menu_of(conn, n)
    # What a host does before it shows the menu: the program refreshes it here.
    call(conn, service, path, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
    _, layout = call(conn, service, path, MENU, "GetLayout",
                     GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")

    def walk(node, depth):
        ident, p, children = node
        kind = "separator" if p.get("type") == "separator" else (
            "submenu" if p.get("children-display") == "submenu" else "item")
        toggle = p.get("toggle-state", -1) if p.get("toggle-type") else -1
        print("\t".join([str(depth), str(ident), kind, str(int(p.get("enabled", True))),
                         str(int(p.get("visible", True))), str(toggle),
                         p.get("label", "")]))
        for child in children:
            walk(child, depth + 1)

    for child in layout[2]:
        walk(child, 0)


def event(conn, n, ident, what):
    service, path = menu_of(conn, n)
    call(conn, service, path, MENU, "Event",
         GLib.Variant("(isvu)", (int(ident), what, GLib.Variant("i", 0), 0)), "()")


def main(argv):
    conn = bus()
    if argv[1:2] == ["props"]:
        props(conn)
    elif argv[1:2] == ["menu"]:
        menu(conn, int(argv[2]) if len(argv) > 2 else 1)
    elif argv[1:2] == ["event"] and len(argv) == 5:
        event(conn, int(argv[2]), argv[3], argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
