"""Files for the page by the user's own act, on the real program: files dragged from another
program (a small GTK program of the test's own, in a process of its own) and a picture pasted from
the clipboard reach the page as files; a page's own drag data never becomes one, and the title
bar takes no drop."""

import base64
import subprocess
import sys
import threading

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

import atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from gi.repository import Atspi  # noqa: E402  (after atspi, which asks for its version)
from test_program_startup import data_dir, program  # noqa: F401  (the fixture)
from waiting import wait_until

SOURCE = __file__.replace("test_page_files.py", "file_source.py")
TITLE = "پرونده‌ها"
MAIN = (320, 130)  # where main opens on the 1920 x 1080 screen without a window manager
BAR = 40

NOTE = "const note = (value) => fetch('/__mock/note', {method: 'POST', body: JSON.stringify(value)});"
DESCRIBE = """
const described = (data) => ({types: [...data.types], items: [...data.items].map((i) => i.kind + ':' + i.type),
                              files: [...data.files].map((f) => f.name + ':' + f.type)});
const contents = (file) => new Promise((done) => {
  const reader = new FileReader();
  reader.onload = () => done({name: file.name, type: file.type, data: reader.result.split(',')[1] || ''});
  reader.readAsDataURL(file);
});
"""

# One drop zone over the whole page, which takes every drag and tells what it saw.
DROP_ZONE = """
<div id="zone" style="position:fixed;inset:0"></div>
<script>""" + NOTE + DESCRIBE + """
const zone = document.getElementById('zone');
zone.addEventListener('dragenter', (event) => {
  event.preventDefault();
  note({event: 'dragenter', ...described(event.dataTransfer)});
});
zone.addEventListener('dragover', (event) => event.preventDefault());
zone.addEventListener('dragleave', () => note({event: 'dragleave'}));
zone.addEventListener('drop', async (event) => {
  event.preventDefault();
  const seen = described(event.dataTransfer);
  note({event: 'drop', ...seen, contents: await Promise.all([...event.dataTransfer.files].map(contents))});
});
</script>"""

# Above the zone, a block the page drags itself, naming a file of the machine in its own drag data.
SELF_DRAG = DROP_ZONE + """
<div id="source" draggable="true" style="position:fixed;left:40px;top:40px;width:200px;height:120px;background:#c33">drag me</div>
<script>
document.getElementById('source').addEventListener('dragstart', (event) => {
  event.dataTransfer.setData('text/uri-list', 'file:///etc/passwd');
  event.dataTransfer.setData('text/plain', 'file:///etc/passwd');
});
</script>"""

# A field with the keyboard, whose pastes are told.
PASTE_FIELD = """
<textarea id="field" autofocus style="position:fixed;inset:0"></textarea>
<script>""" + NOTE + """
document.getElementById('field').addEventListener('paste', async (event) => {
  event.preventDefault();
  const files = [...event.clipboardData.files];
  const shapes = await Promise.all(files.map((f) => createImageBitmap(f).then((b) => [b.width, b.height])));
  note({event: 'paste', files: files.map((f) => f.name + ':' + f.type), shapes});
});
</script>"""


@pytest.fixture
def app_env(app_env, accessibility):
    """The program with its accessibility tree on the test's bus, so its menus can be seen."""
    return {k: v for k, v in app_env.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}


def page(body: str) -> str:
    return (f'<!doctype html><html lang="fa"><head><meta charset="utf-8"><title>{TITLE}</title></head>'
            f"<body>{body}<script>note({{event: 'ready'}});</script></body></html>")


def open_page(program, platform, app_env, body):
    """The program with main on a page of the platform holding `body`, once its script has run."""
    path = "/e/acme/panel/files"
    platform.serve_page(path, page(body))
    folder = data_dir(app_env)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", "/files", form="path"))
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    wait_until(lambda: {"event": "ready"} in platform.notes(), what="the page's script")
    return run, window


class Helper:
    """file_source.py in a process of its own; .said holds the lines it printed so far."""

    def __init__(self, env, args):
        self.process = subprocess.Popen([sys.executable, SOURCE, *map(str, args)], env=env,
                                        stdout=subprocess.PIPE, text=True)
        self.said: list[str] = []
        threading.Thread(target=self._listen, daemon=True).start()
        wait_until(lambda: self.said, timeout=30, what="the helper to be ready")

    def _listen(self):
        for line in self.process.stdout:
            self.said.append(line.strip())

    def stop(self):
        self.process.kill()
        self.process.wait(10)


@pytest.fixture
def helper(app_env):
    """Starts file_source.py with the given arguments; answers once it is ready."""
    started = []

    def start(*args):
        started.append(Helper(app_env, args))
        return started[-1]

    yield start
    for process in started:
        process.stop()


def xdotool(env, *args):
    subprocess.run(["xdotool", *map(str, args)], env=env, check=True)


def events(platform, kind) -> list[dict]:
    return [note for note in platform.notes() if note.get("event") == kind]


def drag(env, start, *stops):
    """Presses at `start`, then moves to each stop (a place and a condition), stepping the pointer
    a pixel off and back until the condition holds, and releases at the last."""
    xdotool(env, "mousemove", "--sync", *start)
    xdotool(env, "mousedown", 1)
    here = start
    try:
        for place, reached in stops:
            for i in range(1, 11):
                xdotool(env, "mousemove", here[0] + (place[0] - here[0]) * i // 10,
                        here[1] + (place[1] - here[1]) * i // 10)
            here = place

            def nudged():
                xdotool(env, "mousemove", place[0] + 1, place[1])
                xdotool(env, "mousemove", *place)
                return reached()

            wait_until(nudged, timeout=30, what=f"the drag to reach {place}")
    finally:
        xdotool(env, "mouseup", 1)


def menu_open() -> bool:
    return atspi.find(atspi.application(), lambda n: n.get_role() == Atspi.Role.MENU
                      and n.get_state_set().contains(Atspi.StateType.SHOWING)) is not None


def drop_note(platform):
    return wait_until(lambda: next(iter(events(platform, "drop")), None), what="the page's drop")


@pytest.mark.core
def test_photos_dragged_from_another_program_reach_the_page_as_files(program, platform, app_env,
                                                                     helper, tmp_path):
    photos = {"خانه ۱.jpg": bytes(range(256)) * 400, "plan.png": b"\x89PNG\r\n\x1a\n" + bytes(50_000)}
    for name, data in photos.items():
        (tmp_path / name).write_bytes(data)
    open_page(program, platform, app_env, DROP_ZONE)
    source = helper("drag", 40, 40, *(tmp_path / name for name in photos))
    on_page, on_bar = (MAIN[0] + 400, MAIN[1] + BAR + 300), (MAIN[0] + 400, MAIN[1] + BAR // 2)
    # Dropped on the title bar, they go nowhere: the bar keeps its own page.
    drag(app_env, (120, 120), (on_page, lambda: len(events(platform, "dragenter")) == 1),
         (on_bar, lambda: len(events(platform, "dragleave")) == 1))
    wait_until(lambda: len(source.said) == 2, what="the drop on the bar to end")
    assert source.said[1] == "refused"
    drag(app_env, (120, 120), (on_page, lambda: len(events(platform, "dragenter")) == 2))

    drop = drop_note(platform)
    # While the drag moves the page sees the files by name and type; with the drop, their bytes.
    entered = events(platform, "dragenter")[0]
    assert entered["types"] == ["Files"]
    assert entered["items"] == ["file:image/jpeg", "file:image/png"]
    assert drop["files"] == ["خانه ۱.jpg:image/jpeg", "plan.png:image/png"]
    assert {c["name"]: base64.b64decode(c["data"]) for c in drop["contents"]} == photos
    assert len(events(platform, "drop")) == 1


def test_a_file_the_page_names_in_its_own_drag_data_never_reaches_it(program, platform, app_env):
    open_page(program, platform, app_env, SELF_DRAG)
    drag(app_env, (MAIN[0] + 100, MAIN[1] + BAR + 80),
         ((MAIN[0] + 600, MAIN[1] + BAR + 500), lambda: events(platform, "dragenter")))
    drop = drop_note(platform)
    # The drop came with the page's own data, and with no file.
    assert drop["types"] == ["text/uri-list", "text/html"]
    assert drop["files"] == [] and drop["items"] == ["string:text/uri-list", "string:text/html"]


@pytest.mark.core
def test_a_picture_pasted_from_the_clipboard_reaches_the_page_as_a_file(program, platform, app_env,
                                                                        helper, tmp_path):
    picture = tmp_path / "copied.png"
    pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 13, 7)
    pixbuf.fill(0x3366ccff)
    pixbuf.savev(str(picture), "png", [], [])
    helper("clipboard", picture)
    _, window = open_page(program, platform, app_env, PASTE_FIELD)
    xdotool(app_env, "windowfocus", "--sync", window)

    # By the keys, and by the engine's own context menu (its fifth item in an empty field).
    xdotool(app_env, "key", "ctrl+v")
    wait_until(lambda: len(events(platform, "paste")) == 1, what="the page's paste by the keys")
    xdotool(app_env, "mousemove", MAIN[0] + 400, MAIN[1] + BAR + 300)
    xdotool(app_env, "click", 3)
    wait_until(menu_open, what="the context menu")
    xdotool(app_env, "key", *["Down"] * 5, "Return")
    wait_until(lambda: len(events(platform, "paste")) == 2, what="the page's paste by the context menu")
    for pasted in events(platform, "paste"):
        assert pasted["files"] == ["image.png:image/png"]
        assert pasted["shapes"] == [[13, 7]]
