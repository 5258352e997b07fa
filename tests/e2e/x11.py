"""Small X11 helpers for tests: finding windows and reading their state, and what a window manager
or a user would send to a window."""

import os
import re
import subprocess

from Xlib import X, Xatom, display as xdisplay
from Xlib.ext import shape, xtest
from Xlib.protocol import event

from waiting import wait_until


def search(env, *criteria: str) -> list[str]:
    """The ids of the windows that match xdotool's search criteria now, without waiting."""
    return subprocess.run(["xdotool", "search", *criteria], env=env, capture_output=True,
                          text=True).stdout.split()


def titled(env, title: str) -> list[str]:
    """The visible windows whose title is exactly `title`, now."""
    return search(env, "--onlyvisible", "--name", f"^{title}$")


def window_id(env, title: str, timeout: float = 60) -> str:
    """The first window whose title is exactly `title`, once there is one. A search also fails
    when a short-lived helper window of the toolkit vanishes under it, so it is simply tried again."""
    return wait_until(lambda: search(env, "--name", f"^{title}$"), timeout,
                      what=f"a window titled {title!r}")[0]


def geometry(env, wid: str) -> tuple[int, int, int, int]:
    """The window's x and y on the screen, its width and its height."""
    info = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True).stdout
    return tuple(int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                 for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def xprop(env, wid: str, *names: str) -> str:
    """xprop's text for these properties of the window."""
    return subprocess.run(["xprop", "-id", wid, *names], env=env, capture_output=True,
                          text=True).stdout


def focused_window(env) -> str:
    return subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True,
                          text=True).stdout.strip()


def start_window_manager(command, env) -> subprocess.Popen:
    """Starts a window manager on env's display; returns once it has taken the display over."""
    manager = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                                     capture_output=True, text=True).stdout,
               what=f"{command[0]} to manage the display")
    return manager


def request_close(display_name: str, window_id: int) -> None:
    """Asks the window to close the way a window manager does: a WM_DELETE_WINDOW message."""
    dpy = xdisplay.Display(display_name)
    try:
        window = dpy.create_resource_object("window", window_id)
        protocols = dpy.intern_atom("WM_PROTOCOLS")
        delete = dpy.intern_atom("WM_DELETE_WINDOW")
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        dpy.sync()
    finally:
        dpy.close()


def shaped_pixels(display_name: str, window_id: int, probes=None):
    """Which of a few probe pixels the window's bounding shape keeps, or None when unshaped.

    The probes default to the corners and the middle of each edge of the window."""
    dpy = xdisplay.Display(display_name)
    try:
        window = dpy.create_resource_object("window", window_id)
        if not window.shape_query_extents().bounding_shaped:
            return None
        geometry = window.get_geometry()
        w, h = geometry.width, geometry.height
        if probes is None:
            probes = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1),
                      (w // 2, 0), (0, h // 2), (w - 1, h // 2), (w // 2, h - 1)]
        rects = window.shape_get_rectangles(shape.SK.Bounding).rectangles
        return {(x, y) for (x, y) in probes
                if any(r.x <= x < r.x + r.width and r.y <= y < r.y + r.height for r in rects)}
    finally:
        dpy.close()


def change_wm_state(display_name: str, window_id: int, add: bool, *states: str) -> None:
    """Asks the window manager to add or remove _NET_WM_STATE_<state> entries, as a pager or a
    keyboard shortcut of the desktop would."""
    dpy = xdisplay.Display(display_name)
    try:
        window = dpy.create_resource_object("window", window_id)
        atoms = [dpy.intern_atom(f"_NET_WM_STATE_{state}") for state in states] + [0, 0]
        message = event.ClientMessage(window=window, client_type=dpy.intern_atom("_NET_WM_STATE"),
                                      data=(32, [1 if add else 0, atoms[0], atoms[1], 2, 0]))
        dpy.screen().root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        dpy.sync()
    finally:
        dpy.close()


class Panel:
    """A dock along the bottom of the screen that reserves its height, as a desktop's panel does:
    window managers leave it out of the work area."""

    def __init__(self, display_name: str, height: int):
        self.dpy = xdisplay.Display(display_name)
        screen = self.dpy.screen()
        width, top = screen.width_in_pixels, screen.height_in_pixels - height
        self.window = screen.root.create_window(0, top, width, height, 0, screen.root_depth,
                                                background_pixel=screen.black_pixel)
        self.window.change_property(self.dpy.intern_atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                                    [self.dpy.intern_atom("_NET_WM_WINDOW_TYPE_DOCK")])
        # left, right, top, bottom, then the start and end of each along its edge
        self.window.change_property(self.dpy.intern_atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                                    [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1])
        self.window.map()
        self.dpy.sync()

    def close(self) -> None:
        self.window.destroy()
        self.dpy.close()


def server_time(display_name: str) -> int:
    """The X server's time now, as a launcher stamps a click: the time of a property change."""
    dpy = xdisplay.Display(display_name)
    try:
        window = dpy.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                                 event_mask=X.PropertyChangeMask)
        atom = dpy.intern_atom("KELVARO_TEST_TIME")
        window.change_property(atom, atom, 8, b"")
        while True:
            notice = dpy.next_event()
            if notice.type == X.PropertyNotify:
                return notice.time
    finally:
        dpy.close()


class Xvfb:
    """A virtual X display of its own, for tests that need another screen size, a compositing
    manager or a window manager without disturbing the shared display."""

    def __init__(self, width: int, height: int):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not report a display number")
        self.name = f":{number}"

    def close(self) -> None:
        self.proc.terminate()
        self.proc.wait(60)


def paint_desktop(display_name: str, rgb: tuple[int, int, int]) -> None:
    """Gives the screen one colour, the way a desktop sets its wallpaper: the root window's
    background and the root pixmap that compositing managers draw below the windows."""
    dpy = xdisplay.Display(display_name)
    screen = dpy.screen()
    root = screen.root
    pixmap = root.create_pixmap(8, 8, screen.root_depth)
    pixmap.fill_rectangle(root.create_gc(foreground=(rgb[0] << 16) | (rgb[1] << 8) | rgb[2]), 0, 0, 8, 8)
    for name in ("_XROOTPMAP_ID", "_XSETROOT_ID"):
        root.change_property(dpy.intern_atom(name), Xatom.PIXMAP, 32, [pixmap.id])
    root.change_attributes(background_pixmap=pixmap)
    root.clear_area(0, 0, 0, 0)
    dpy.set_close_down_mode(X.RetainPermanent)  # the pixmap outlives this connection
    dpy.sync()
    dpy.close()


def compositing(display_name: str) -> bool:
    """Whether a compositing manager owns the screen."""
    dpy = xdisplay.Display(display_name)
    try:
        return dpy.get_selection_owner(dpy.intern_atom("_NET_WM_CM_S0")) != 0
    finally:
        dpy.close()


def input_region_holds(display_name: str, window_id: int, points):
    """Which of the points (relative to the window) its input region takes: clicks elsewhere go
    to whatever lies below."""
    dpy = xdisplay.Display(display_name)
    try:
        window = dpy.create_resource_object("window", window_id)
        rects = window.shape_get_rectangles(shape.SK.Input).rectangles
        return {(x, y) for (x, y) in points
                if any(r.x <= x < r.x + r.width and r.y <= y < r.y + r.height for r in rects)}
    finally:
        dpy.close()


def pointer_grabbed(display_name: str) -> bool:
    """Whether a client holds the pointer, as a window manager does while it moves a window."""
    dpy = xdisplay.Display(display_name)
    try:
        status = dpy.screen().root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync,
                                                X.NONE, X.NONE, X.CurrentTime)
        if status == X.GrabSuccess:
            dpy.ungrab_pointer(X.CurrentTime)
            dpy.sync()
        return status == X.AlreadyGrabbed
    finally:
        dpy.close()


def double_click(display_name: str, x: int, y: int, button: int = 1) -> None:
    """Two clicks at (x, y), sent in one request: the server stamps all four button events at
    once, so however busy the machine, programs and window managers (which compare those stamps)
    see a double click, never two single ones. They are sent once no window manager holds the
    pointer any more (a move it ends on a release may still be ending), so they reach the window."""
    wait_until(lambda: not pointer_grabbed(display_name), what="the pointer free of any grab")
    dpy = xdisplay.Display(display_name)
    try:
        xtest.fake_input(dpy, X.MotionNotify, x=x, y=y)
        for _ in range(2):
            xtest.fake_input(dpy, X.ButtonPress, button)
            xtest.fake_input(dpy, X.ButtonRelease, button)
        dpy.sync()
    finally:
        dpy.close()
