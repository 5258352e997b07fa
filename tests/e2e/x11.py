"""Small X11 helpers for tests: what a window manager or a user would send to a window."""

from Xlib import X, display as xdisplay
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
