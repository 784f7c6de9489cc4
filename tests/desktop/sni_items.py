#!/usr/bin/python3
"""Reads what the program shows a StatusNotifier host, over the world's session bus, the way a
panel reads it.

  sni_items.py props           one line per registered item, in the watcher's order:
                               service Id Title ToolTip-title IconPixmap-sizes Menu ItemIsMenu
  sni_items.py menu [N]        the menu of item N (default 1) after AboutToShow, one line per
                               item, depth first: depth id type enabled visible toggle label
                               (toggle: -1 none, 0 off, 1 on; type: item, separator, submenu)
  sni_items.py event N ID WHAT sends the menu of item N the event WHAT ("clicked") for item ID
  sni_items.py layout [N]      as menu, without AboutToShow (what a client that never asks for a
                               refresh reads), after a first line "revision R"
  sni_items.py flood N         sends the menu of item N the oversized group calls, each while a
                               second connection asks GetLayout; one line per call: its name,
                               its answer ("ok" or the error's name), its time and the
                               GetLayout's, in ms. The calls: AboutToShowGroup of 10,000 ids of
                               the root, EventGroup of 10,000 "hovered" events, and
                               EventGroup-33MB of 10,000 with 3.3 kB of data each, sent also to
                               a path the program does not serve (EventGroup-33MB-unserved: the
                               time the bus and the program's connection take to carry it)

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


def menu(conn, n, refresh=True):
    service, path = menu_of(conn, n)
    if refresh:
        # What a host does before it shows the menu: the program refreshes it here.
        call(conn, service, path, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
    revision, layout = call(conn, service, path, MENU, "GetLayout",
                            GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    if not refresh:
        print("revision\t%d" % revision)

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


def flood(conn, n):
    import threading
    import time
    service, path = menu_of(conn, n)
    other = Gio.DBusConnection.new_for_address_sync(
        Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    heavy = GLib.Variant("(a(isvu))", (
        [(0, "hovered", GLib.Variant("s", "x" * 3300), 0)] * 10000,))
    calls = [
        ("AboutToShowGroup", "AboutToShowGroup", path,
         GLib.Variant("(ai)", ([0] * 10000,)), "(aiai)"),
        ("EventGroup", "EventGroup", path,
         GLib.Variant("(a(isvu))", ([(0, "hovered", GLib.Variant("i", 0), 0)] * 10000,)), "(ai)"),
        ("EventGroup-33MB-unserved", "EventGroup", "/NotServedHere", heavy, "(ai)"),
        ("EventGroup-33MB", "EventGroup", path, heavy, "(ai)"),
    ]
    for name, method, to, args, reply in calls:
        result = {}

        def big():
            start = time.monotonic()
            try:
                conn.call_sync(service, to, MENU, method, args, GLib.VariantType(reply),
                               Gio.DBusCallFlags.NONE, 120000, None)
                result["answer"] = "ok"
            except GLib.Error as e:
                result["answer"] = Gio.DBusError.get_remote_error(e) or e.message
            result["ms"] = (time.monotonic() - start) * 1000

        thread = threading.Thread(target=big)
        thread.start()
        time.sleep(0.05)  # the big call is on its way
        start = time.monotonic()
        other.call_sync(service, path, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                        GLib.VariantType("(u(ia{sv}av))"), Gio.DBusCallFlags.NONE, 120000, None)
        layout_ms = (time.monotonic() - start) * 1000
        thread.join()
        print("\t".join([name, result["answer"], "%.0f" % result["ms"], "%.0f" % layout_ms]),
              flush=True)


def main(argv):
    conn = bus()
    if argv[1:2] == ["props"]:
        props(conn)
    elif argv[1:2] == ["menu"]:
        menu(conn, int(argv[2]) if len(argv) > 2 else 1)
    elif argv[1:2] == ["layout"]:
        menu(conn, int(argv[2]) if len(argv) > 2 else 1, refresh=False)
    elif argv[1:2] == ["flood"] and len(argv) == 3:
        flood(conn, int(argv[2]))
    elif argv[1:2] == ["event"] and len(argv) == 5:
        event(conn, int(argv[2]), argv[3], argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
