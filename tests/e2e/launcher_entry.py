"""The launcher entry as a dock hears it: the Update signals of com.canonical.Unity.LauncherEntry
on the test's session bus, each as (application address, {property: value})."""

from __future__ import annotations

import gi
import pytest

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from waiting import wait_until  # noqa: E402

INTERFACE = "com.canonical.Unity.LauncherEntry"


class LauncherEntries:
    """Listens from the moment it is made. Signals are taken in only while a test looks at them,
    on a main context of this listener's own."""

    def __init__(self, bus_address: str):
        self.updates: list[tuple[str, dict]] = []
        self._next = 0
        self._context = GLib.MainContext.new()
        self._bus = Gio.DBusConnection.new_for_address_sync(
            bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self._context.push_thread_default()
        try:
            self._subscription = self._bus.signal_subscribe(
                None, INTERFACE, "Update", None, None, Gio.DBusSignalFlags.NONE, self._on_update)
        finally:
            self._context.pop_thread_default()
        # Once the bus has answered a later call, it holds the subscription's match rule.
        self._bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "GetId", None, None, Gio.DBusCallFlags.NONE, -1, None)

    def _on_update(self, _bus, _sender, _path, _interface, _signal, parameters):
        uri, properties = parameters.unpack()
        self.updates.append((uri, properties))

    def heard(self) -> list[tuple[str, dict]]:
        while self._context.iteration(False):
            pass
        return list(self.updates)

    def wait_for(self, **wanted) -> tuple[str, dict]:
        """The next update, after the one the last wait found, whose properties hold every wanted
        value (count_visible stands for count-visible)."""
        wanted = {key.replace("_", "-"): value for key, value in wanted.items()}

        def match():
            for at, update in enumerate(self.heard()[self._next:], start=self._next):
                if all(update[1].get(k) == v for k, v in wanted.items()):
                    self._next = at + 1
                    return update
            return None

        return wait_until(match, timeout=60, what=f"a launcher entry update with {wanted}")

    def close(self) -> None:
        self._bus.signal_unsubscribe(self._subscription)
        self._bus.close_sync(None)


@pytest.fixture
def launcher_entries(session_bus):
    entries = LauncherEntries(session_bus)
    yield entries
    entries.close()
