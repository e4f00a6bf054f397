#!/usr/bin/python3
"""A Secret Service for tests, in memory, on the session bus that
DBUS_SESSION_BUS_ADDRESS names: the calls a keyring client makes
(org.freedesktop.Secret.*), answered as a keyring whose user is slow or says no.

  --delay S   every answer comes S seconds late (a locked keyring whose prompt
              is up on the desktop); the secrets are kept and given back
  --refuse    the default collection is locked, and every prompt to unlock it
              is cancelled (the user pressed "Cancel")
  --log FILE  one line per method call, "Interface.Method", as it arrives

Prints "ready" on stdout once it owns org.freedesktop.secrets."""
import argparse
import sys

from gi.repository import Gio, GLib

BASE = "/org/freedesktop/secrets"
COLLECTION = BASE + "/collection/login"
ALIAS = BASE + "/aliases/default"
SESSION = BASE + "/session/s1"

XML = """<node>
<interface name="org.freedesktop.Secret.Service">
 <method name="OpenSession"><arg direction="in" type="s"/><arg direction="in" type="v"/>
  <arg direction="out" type="v"/><arg direction="out" type="o"/></method>
 <method name="CreateCollection"><arg direction="in" type="a{sv}"/><arg direction="in" type="s"/>
  <arg direction="out" type="o"/><arg direction="out" type="o"/></method>
 <method name="SearchItems"><arg direction="in" type="a{ss}"/>
  <arg direction="out" type="ao"/><arg direction="out" type="ao"/></method>
 <method name="Unlock"><arg direction="in" type="ao"/><arg direction="out" type="ao"/><arg direction="out" type="o"/></method>
 <method name="Lock"><arg direction="in" type="ao"/><arg direction="out" type="ao"/><arg direction="out" type="o"/></method>
 <method name="GetSecrets"><arg direction="in" type="ao"/><arg direction="in" type="o"/>
  <arg direction="out" type="a{o(oayays)}"/></method>
 <method name="ReadAlias"><arg direction="in" type="s"/><arg direction="out" type="o"/></method>
 <property name="Collections" type="ao" access="read"/>
</interface>
<interface name="org.freedesktop.Secret.Collection">
 <method name="Delete"><arg direction="out" type="o"/></method>
 <method name="SearchItems"><arg direction="in" type="a{ss}"/><arg direction="out" type="ao"/></method>
 <method name="CreateItem"><arg direction="in" type="a{sv}"/><arg direction="in" type="(oayays)"/>
  <arg direction="in" type="b"/><arg direction="out" type="o"/><arg direction="out" type="o"/></method>
 <property name="Items" type="ao" access="read"/>
 <property name="Label" type="s" access="read"/>
 <property name="Locked" type="b" access="read"/>
 <property name="Created" type="t" access="read"/>
 <property name="Modified" type="t" access="read"/>
</interface>
<interface name="org.freedesktop.Secret.Item">
 <method name="Delete"><arg direction="out" type="o"/></method>
 <method name="GetSecret"><arg direction="in" type="o"/><arg direction="out" type="(oayays)"/></method>
 <method name="SetSecret"><arg direction="in" type="(oayays)"/></method>
 <property name="Locked" type="b" access="read"/>
 <property name="Attributes" type="a{ss}" access="read"/>
 <property name="Label" type="s" access="read"/>
 <property name="Created" type="t" access="read"/>
 <property name="Modified" type="t" access="read"/>
</interface>
<interface name="org.freedesktop.Secret.Session"><method name="Close"/></interface>
<interface name="org.freedesktop.Secret.Prompt">
 <method name="Prompt"><arg direction="in" type="s"/></method>
 <method name="Dismiss"/>
 <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
</interface>
</node>"""
NODE = Gio.DBusNodeInfo.new_for_xml(XML)


def interface(name):
    return NODE.lookup_interface("org.freedesktop.Secret." + name)


class StandIn:
    def __init__(self, connection, delay_ms, refuse, log):
        self.connection = connection
        self.delay_ms = delay_ms
        self.refuse = refuse
        self.log = log
        self.items = {}  # path -> {"attributes", "label", "secret"}
        self.registrations = {}
        self.next_id = 1
        self.register(BASE, "Service")
        for path in (COLLECTION, ALIAS):
            self.register(path, "Collection")
        self.register(SESSION, "Session")

    def register(self, path, name):
        self.registrations.setdefault(path, []).append(
            self.connection.register_object(path, interface(name), self.on_call, self.on_property, None))

    def unregister(self, path):
        for registration in self.registrations.pop(path, []):
            self.connection.unregister_object(registration)

    def on_property(self, connection, sender, path, iface, name):
        if iface.endswith("Service"):
            return GLib.Variant("ao", [COLLECTION])
        if iface.endswith("Collection"):
            values = {"Items": GLib.Variant("ao", sorted(self.items)), "Label": GLib.Variant("s", "Login"),
                      "Locked": GLib.Variant("b", self.refuse)}
            return values.get(name, GLib.Variant("t", 0))
        item = self.items.get(path)
        if item is None:
            return None
        values = {"Locked": GLib.Variant("b", self.refuse), "Label": GLib.Variant("s", item["label"]),
                  "Attributes": GLib.Variant("a{ss}", item["attributes"])}
        return values.get(name, GLib.Variant("t", 0))

    def on_call(self, connection, sender, path, iface, method, params, invocation):
        if self.log:
            with open(self.log, "a") as f:
                f.write(iface.rsplit(".", 1)[-1] + "." + method + "\n")
        answer = lambda: self.answer(path, iface.rsplit(".", 1)[-1], method, params.unpack(), invocation)
        if self.delay_ms:
            GLib.timeout_add(self.delay_ms, lambda: answer() and False)
        else:
            answer()

    def secret_of(self, path):
        return (SESSION, b"", self.items[path]["secret"], "text/plain")

    def matching(self, wanted):
        return sorted(p for p, item in self.items.items()
                      if all(item["attributes"].get(k) == v for k, v in wanted.items()))

    def answer(self, path, iface, method, args, invocation):
        ret = lambda signature, *values: invocation.return_value(GLib.Variant(signature, values))
        if method == "OpenSession":
            if args[0] != "plain":
                invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "only plain")
            else:
                ret("(vo)", GLib.Variant("s", ""), SESSION)
        elif method == "ReadAlias":
            ret("(o)", COLLECTION if args[0] == "default" else "/")
        elif method == "SearchItems" and iface == "Service":
            found = self.matching(args[0])
            ret("(aoao)", [] if self.refuse else found, found if self.refuse else [])
        elif method == "SearchItems":
            ret("(ao)", self.matching(args[0]))
        elif method == "CreateItem":
            if self.refuse:
                invocation.return_dbus_error("org.freedesktop.Secret.Error.IsLocked", "the collection is locked")
                return
            properties, secret, replace = args
            attributes = properties.get("org.freedesktop.Secret.Item.Attributes", {})
            existing = self.matching(attributes) if replace else []
            item_path = existing[0] if existing else "%s/i%d" % (COLLECTION, self.next_id)
            if not existing:
                self.next_id += 1
                self.register(item_path, "Item")
            self.items[item_path] = {"attributes": dict(attributes), "secret": bytes(secret[2]),
                                     "label": properties.get("org.freedesktop.Secret.Item.Label", "")}
            ret("(oo)", item_path, "/")
        elif method == "GetSecrets":
            ret("(a{o(oayays)})", {p: self.secret_of(p) for p in args[0] if p in self.items})
        elif method == "GetSecret":
            ret("((oayays))", self.secret_of(path))
        elif method == "Delete":
            self.items.pop(path, None)
            self.unregister(path)
            ret("(o)", "/")
        elif method in ("Unlock", "Lock"):
            if not self.refuse:
                ret("(aoo)", args[0], "/")
                return
            prompt = "%s/prompt/p%d" % (BASE, self.next_id)
            self.next_id += 1
            self.register(prompt, "Prompt")
            ret("(aoo)", [], prompt)
        elif method in ("Prompt", "Dismiss"):
            invocation.return_value(None)
            # The user cancels it: Completed(dismissed).
            GLib.idle_add(lambda: self.connection.emit_signal(
                None, path, "org.freedesktop.Secret.Prompt", "Completed",
                GLib.Variant("(bv)", (True, GLib.Variant("ao", [])))) and False)
        elif method == "Close":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--log")
    options = parser.parse_args()
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    connection.set_exit_on_close(False)
    connection.connect("closed", lambda *args: loop.quit())  # the bus went: so does the stand-in
    stand_in = StandIn(connection, int(options.delay * 1000), options.refuse, options.log)

    def owned(*args):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(connection, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, owned,
                                   lambda *args: loop.quit())
    loop.run()
    del stand_in


if __name__ == "__main__":
    sys.exit(main())
