"""Acting on the program's windows the way assistive technology does: AT-SPI on the test's session
bus. Used where there are no input devices to drive (Weston's headless backend): windows are found
by their names, buttons by their accessible names, and pressed through their actions.

Every lookup starts again from the desktop and drops what AT-SPI cached of the program, so a window
that came or went since the last look is seen as it is now."""

from __future__ import annotations

import re
import subprocess
from typing import Callable

import gi
import pytest

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from waiting import wait_until  # noqa: E402

PROGRAM = "com.kelvaro.desktop"
MAX_DEPTH = 30


def _accessibility_bus() -> str | None:
    """The accessibility bus's address, starting its launcher on the session bus if need be."""
    done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                           "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                          capture_output=True, text=True, timeout=60)
    found = re.search(r"'([^']+)'", done.stdout)
    return found.group(1) if done.returncode == 0 and found else None


def _answers(address: str) -> bool:
    done = subprocess.run(["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus.GetId"], capture_output=True, timeout=60)
    return done.returncode == 0


@pytest.fixture(scope="session")
def accessibility(session_bus):
    """The accessibility bus, up and answering, and this process connected to it, before any
    program starts: the library ends the whole process when it cannot reach that bus, and a
    program that starts the bus at the same moment is a race it can lose."""
    address = wait_until(_accessibility_bus, timeout=60, what="the accessibility bus")
    wait_until(lambda: _answers(address), timeout=60, what="the accessibility bus to answer")
    started = Atspi.init()
    assert started in (0, 1), f"AT-SPI did not start ({started}) on {address}"


def _events() -> None:
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def application(name: str = PROGRAM):
    """The program's accessible application, or None while it has none."""
    _events()
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_name() == name:
                app.clear_cache()
                # A program that has ended may keep its place for a while, with no windows left.
                if app.get_child_count() > 0:
                    return app
        except GLib.Error:
            continue
    return None


def frames(name: str = PROGRAM, role=Atspi.Role.FRAME) -> dict[str, object]:
    """The program's windows by name (a window's name is its title); its dialogs with
    role=Atspi.Role.DIALOG."""
    app = application(name)
    found = {}
    if app is None:
        return found
    try:
        for i in range(app.get_child_count()):
            child = app.get_child_at_index(i)
            if child is not None:
                child.clear_cache()
            if child is not None and child.get_role() == role:
                found[child.get_name()] = child
    except GLib.Error:
        return {}
    return found


def takes_input(title: str) -> bool:
    """Whether the program's window of that title is there and takes input."""
    frame = frames().get(title)
    return frame is not None and frame.get_state_set().contains(Atspi.StateType.SENSITIVE)


def find(root, match: Callable[[object], bool], depth: int = 0):
    """The first accessible under root (root included) that matches, depth first."""
    if root is None or depth > MAX_DEPTH:
        return None
    try:
        # Clearing the application's cache does not reach every object it holds: a name or a
        # state read before (a window's title, a button's tooltip) would be kept.
        root.clear_cache()
        if match(root):
            return root
        count = root.get_child_count()
    except GLib.Error:
        return None
    for i in range(count):
        try:
            child = root.get_child_at_index(i)
        except GLib.Error:
            continue
        hit = find(child, match, depth + 1)
        if hit is not None:
            return hit
    return None


def button(root, name_start: str):
    """A push button whose accessible name begins with name_start."""
    return find(root, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON
                and node.get_name().startswith(name_start))


def alert(button_name: str, name: str = PROGRAM):
    """The program's dialog (an alert to AT-SPI) that has a button of that name, or None while
    there is none."""
    app = application(name)
    if app is None:
        return None
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and child.get_role() == Atspi.Role.ALERT and button(child, button_name):
            return child
    return None


def press(node) -> None:
    """Presses a button as a screen reader would: its first action."""
    assert node.get_n_actions() > 0, f"{node.get_name()!r} has no action"
    assert node.do_action(0), f"pressing {node.get_name()!r} was refused"


def wait_for_frame(title: str, timeout: float = 60.0):
    """The program's window of that title, once it exists."""
    return wait_until(lambda: frames().get(title), timeout, what=f"a window titled {title!r}")


def wait_for_button(root_of: Callable[[], object], name_start: str, timeout: float = 60.0):
    """A button under whatever root_of() gives at each look, once it is there."""
    return wait_until(lambda: button(root_of(), name_start), timeout, what=f"the button {name_start!r}")
