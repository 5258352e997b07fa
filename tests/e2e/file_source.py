"""Another program on the test's display, as a user's file manager or image viewer is: it offers
files to drag, or puts a picture on the clipboard. It prints "ready" once its window is on the
screen (for a drag) or the clipboard is its own, and runs until it is ended. After each drag it
prints "taken" or "refused": whether the place it was dropped on took it.

    file_source.py drag X Y FILE...   a 160 x 160 window at X, Y whose whole area drags the files
    file_source.py clipboard PICTURE  the picture (any format GdkPixbuf reads) on the clipboard
"""

import pathlib
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402


def ready():
    print("ready", flush=True)
    return False


def offer_files(x: int, y: int, files: list[str]) -> None:
    uris = [pathlib.Path(name).resolve().as_uri() for name in files]
    window = Gtk.Window(title="file source")
    window.set_default_size(160, 160)
    window.move(x, y)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="files"))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    area.drag_source_add_uri_targets()
    area.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
    refused = []
    area.connect("drag-begin", lambda *_: refused.clear())
    area.connect("drag-failed", lambda *_: refused.append(True) and False)
    area.connect("drag-end", lambda *_: print("refused" if refused else "taken", flush=True))
    window.connect("map-event", lambda *_: GLib.idle_add(ready))
    window.show_all()


def offer_picture(path: str) -> None:
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    clipboard.set_image(GdkPixbuf.Pixbuf.new_from_file(path))
    GLib.idle_add(ready)


def main() -> None:
    mode, *rest = sys.argv[1:]
    if mode == "drag":
        offer_files(int(rest[0]), int(rest[1]), rest[2:])
    else:
        offer_picture(rest[0])
    Gtk.main()


if __name__ == "__main__":
    main()
