#!/usr/bin/env python3
"""Selects objects in the running Inkscape.

Run by the element selection tool of Korvanell with one argument: the ids of the objects to
select, joined by ",". The script asks the Inkscape instance on the D-Bus session bus to clear
its selection and then to select those ids. Nothing is selected when the argument is empty.
Failures are reported on standard error and in the exit status; the tool does not look at
either, so a missing Inkscape or bus leaves the selection as it was.
"""

import sys

BUS_NAME = "org.inkscape.Inkscape"
OBJECT_PATH = "/org/inkscape/Inkscape"
ACTIONS_INTERFACE = "org.gtk.Actions"


def activate(proxy, glib, action, parameter=None):
    arguments = [] if parameter is None else [glib.Variant("s", parameter)]
    proxy.call_sync("Activate", glib.Variant("(sava{sv})", (action, arguments, {})), 0, -1, None)


def main(argv):
    ids = argv[1] if len(argv) > 1 else ""
    try:
        from gi.repository import Gio, GLib
    except ImportError:
        sys.stderr.write("select_elements: the GObject bindings for Python (python3-gi) are not installed\n")
        return 2
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        proxy = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.DO_NOT_LOAD_PROPERTIES, None, BUS_NAME,
                                       OBJECT_PATH, ACTIONS_INTERFACE, None)
        activate(proxy, GLib, "select-clear")
        if ids:
            activate(proxy, GLib, "select-by-id", ids)
    except GLib.Error as error:
        sys.stderr.write("select_elements: %s\n" % error.message)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
