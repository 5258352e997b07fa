"""A window of another program with a link to drag: `python3 link_source.py ADDRESS EVENTS`. It
stands at the top-left corner of the screen under the title "link source", offers ADDRESS as a URI
list, as a browser's link is dragged out of it, and writes "begin" and "end" to the file EVENTS
as each drag begins and ends, so a test waits for the drag rather than for a time."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

TITLE = "link source"


def main() -> None:
    address, events = sys.argv[1], sys.argv[2]

    def tell(what: str) -> None:
        with open(events, "a", encoding="utf-8") as record:
            record.write(what + "\n")

    window = Gtk.Window(title=TITLE)
    window.set_default_size(300, 300)
    window.move(0, 0)
    source = Gtk.EventBox()
    source.add(Gtk.Label(label=address))
    window.add(source)
    targets = [Gtk.TargetEntry.new("text/uri-list", 0, 0), Gtk.TargetEntry.new("text/plain", 0, 1)]
    source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets,
                           Gdk.DragAction.COPY | Gdk.DragAction.LINK)

    def give(_widget, _context, selection, info, _time):
        if info == 0:
            selection.set_uris([address])
        else:
            selection.set_text(address, -1)

    source.connect("drag-data-get", give)
    source.connect("drag-begin", lambda *_: tell("begin"))
    source.connect("drag-end", lambda *_: tell("end"))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
