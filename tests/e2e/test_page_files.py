"""Files for the page by the user's own act, on the real program: files dragged from another
program (a small GTK program of the test's own, in a process of its own) and a picture pasted from
the clipboard reach the page as files; a page's own drag data never becomes one."""

import base64
import subprocess
import sys

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from test_program_startup import data_dir, program  # noqa: F401  (the fixture)
from waiting import wait_until

SOURCE = __file__.replace("test_page_files.py", "file_source.py")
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
let entered = false;
zone.addEventListener('dragenter', (event) => {
  event.preventDefault();
  if (!entered) { entered = true; note({event: 'dragenter', ...described(event.dataTransfer)}); }
});
zone.addEventListener('dragover', (event) => event.preventDefault());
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


def page(body: str) -> str:
    return ('<!doctype html><html lang="fa"><head><meta charset="utf-8"><title>پرونده‌ها</title></head>'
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


@pytest.fixture
def helper(app_env):
    """Starts file_source.py with the given arguments and waits until it is ready."""
    started = []

    def start(*args):
        process = subprocess.Popen([sys.executable, SOURCE, *map(str, args)], env=app_env,
                                   stdout=subprocess.PIPE, text=True)
        started.append(process)
        assert process.stdout.readline().strip() == "ready"
        return process

    yield start
    for process in started:
        process.kill()
        process.wait(10)


def xdotool(env, *args):
    subprocess.run(["xdotool", *map(str, args)], env=env, check=True)


def drag(env, platform, start, end):
    """Presses at `start` and moves to `end` with the button held until the page has seen the
    drag enter (the pointer keeps stepping a pixel off and back meanwhile), then releases."""
    xdotool(env, "mousemove", "--sync", *start)
    xdotool(env, "mousedown", 1)
    for i in range(1, 11):
        xdotool(env, "mousemove", start[0] + (end[0] - start[0]) * i // 10, start[1] + (end[1] - start[1]) * i // 10)

    def entered():
        xdotool(env, "mousemove", end[0] + 1, end[1])
        xdotool(env, "mousemove", *end)
        return any(n.get("event") == "dragenter" for n in platform.notes())

    try:
        wait_until(entered, what="the drag to reach the page")
    finally:
        xdotool(env, "mouseup", 1)


def drop_note(platform):
    return wait_until(lambda: next((n for n in platform.notes() if n.get("event") == "drop"), None),
                      what="the page's drop")


def test_photos_dragged_from_another_program_reach_the_page_as_files(program, platform, app_env,
                                                                     helper, tmp_path):
    photos = {"خانه ۱.jpg": bytes(range(256)) * 400, "plan.png": b"\x89PNG\r\n\x1a\n" + bytes(50_000)}
    for name, data in photos.items():
        (tmp_path / name).write_bytes(data)
    open_page(program, platform, app_env, DROP_ZONE)
    helper("drag", 40, 40, *(tmp_path / name for name in photos))
    drag(app_env, platform, (120, 120), (MAIN[0] + 400, MAIN[1] + BAR + 300))

    drop = drop_note(platform)
    entered = next(n for n in platform.notes() if n.get("event") == "dragenter")
    # While the drag moves the page sees the files by name and type; with the drop, their bytes.
    assert entered["types"] == ["Files"]
    assert entered["items"] == ["file:image/jpeg", "file:image/png"]
    assert drop["files"] == ["خانه ۱.jpg:image/jpeg", "plan.png:image/png"]
    assert {c["name"]: base64.b64decode(c["data"]) for c in drop["contents"]} == photos


def test_a_file_the_page_names_in_its_own_drag_data_never_reaches_it(program, platform, app_env):
    open_page(program, platform, app_env, SELF_DRAG)
    drag(app_env, platform, (MAIN[0] + 100, MAIN[1] + BAR + 80), (MAIN[0] + 600, MAIN[1] + BAR + 500))
    drop = drop_note(platform)
    # The drop came with the page's own data, and with no file.
    assert drop["types"] == ["text/uri-list", "text/html"]
    assert drop["files"] == [] and drop["items"] == ["string:text/uri-list", "string:text/html"]


def test_a_picture_pasted_from_the_clipboard_reaches_the_page_as_a_file(program, platform, app_env,
                                                                        helper, tmp_path):
    picture = tmp_path / "copied.png"
    pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 13, 7)
    pixbuf.fill(0x3366ccff)
    pixbuf.savev(str(picture), "png", [], [])
    helper("clipboard", picture)
    _, window = open_page(program, platform, app_env, PASTE_FIELD)
    xdotool(app_env, "windowfocus", "--sync", window)
    xdotool(app_env, "key", "ctrl+v")
    pasted = wait_until(lambda: next((n for n in platform.notes() if n.get("event") == "paste"), None),
                        what="the page's paste")
    assert pasted["files"] == ["image.png:image/png"]
    assert pasted["shapes"] == [[13, 7]]
