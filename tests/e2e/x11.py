"""Small X11 helpers for tests: what a window manager or a user would send to a window."""

from Xlib import X, display as xdisplay
from Xlib.ext import shape
from Xlib.protocol import event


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
