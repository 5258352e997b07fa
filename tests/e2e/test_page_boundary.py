"""The page boundary on the real program, one row per way a page can reach past it.

Each row opens the main window on a platform page of its own (inside the agency acme's panel, the
main agency) with, where the row needs them, frames of another site (127.0.0.1, the same mock
server under a host that is not the platform's). The user acts with real clicks and keys; the
user's default program for mail, telephone, a program scheme of its own and web addresses is a
test handler that records what it is given. A row then expects one of:

- Opens: the address reaches the user's program at once, with no question;
- Asks: the program's Persian question names the program and the whole address, and the answer
  decides (the refusing button, Enter or Escape open nothing; «باز کن» opens it once);
- Nothing: no question and no program;

and every row ends with a marker: the user clicks the page's own mail link, which must open the
mail program at once. Only once that arrived is the handler's record read, so a launch the row
should not have made, or a question still open (which drops every further request of the
window), shows as a failure there.

Each row is a CTest test of its own: tests/e2e/CMakeLists.txt reads the row names from the lines of
the table that begin with `Row("name"` or `told_of_a_click("name"`.
"""

from __future__ import annotations

import dataclasses
import pathlib
import subprocess
import sys
from typing import Callable

import pytest

import atspi
from atspi import Atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from mock_platform import NOTE, band
from test_desktop_window import kelvaro, window_manager, xdotool  # noqa: F401
from test_program_policy import BAR, default_program
from test_program_startup import data_dir
from waiting import wait_until
from x11 import geometry, titled

OPEN, REFUSE = "باز کن", "نه"
QUESTION_TITLE = "باز کردن در برنامهٔ دیگر"
MAIL, BROWSER = "برنامهٔ ایمیل", "مرورگر"
TEST_HANDLER = "برنامهٔ \u2068Test handler\u2069"
MARKER = "mailto:top@example.org"
HERE = pathlib.Path(__file__).parent

# Where the page's parts lie, from the top of the page: the marker's mail link, the row's own
# control of the platform, and the row's frame.
MAIL_Y, ACT_Y, FRAME_Y = 50, 150, 250


@pytest.fixture
def opened(app_env, tmp_path):
    """The user's default program for mail, telephone, a program scheme of its own ("Test
    handler") and web addresses (their browser); reads back what it was given."""
    return default_program(app_env, tmp_path, ["mailto", "tel", "x-evil", "http", "https"])


@pytest.fixture
def app_env(app_env, accessibility):
    """The program's windows are reachable over AT-SPI, where its questions are read."""
    return {k: v for k, v in app_env.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}


# ---- what a row expects ----

@dataclasses.dataclass
class Opens:
    address: str


@dataclasses.dataclass
class Asks:
    address: str
    program: str = MAIL
    answer: str = REFUSE  # REFUSE, OPEN, or a key: "Return", "Escape"


@dataclasses.dataclass
class Nothing:
    pass


@dataclasses.dataclass
class Row:
    name: str
    # The platform page's body after its mail link, and its script.
    body: str = ""
    script: str = ""
    # Pages of the other site, by name; a row's frames load them from foreign(row, name).
    frames: dict[str, str] = dataclasses.field(default_factory=dict)
    # What the user does, step by step: ("click", y), ("key", name), ("note", {...}) waits for a
    # page to tell that, ("drag", (x, y), (x, y)) in the window's coordinates, ("drop", address,
    # (x, y)) a link dragged out of another program onto the window.
    steps: list = dataclasses.field(default_factory=list)
    expect: object = dataclasses.field(default_factory=Nothing)
    # Further checks of the row once the marker arrived.
    check: Callable | None = None
    # The program starts with the row's page as the signed-in agency instead of the main one.
    signed_in: bool = False


def frame(src: str, top: int = 200, attributes: str = "") -> str:
    return f'<iframe id="f" src="{src}" {attributes} style="{band(top)}"></iframe>'


def page(body: str = "", script: str = "") -> str:
    """A page of the other site, with the page's way to note what it saw."""
    return (f'<!doctype html><html><body style="margin:0">{body}'
            f"<script>{NOTE}{script}</script></body></html>")


# The platform's button that tells its frame of a click (a common pattern: a page telling its
# embedded map of the user's click).
POST_ON_CLICK = (f'<button id="act" style="{band(100)}">act</button>',
                 "document.getElementById('act').onclick = () =>"
                 " document.getElementById('f').contentWindow.postMessage('zoom', '*');")
# A field of the platform, for the rows that use the keyboard.
FIELD = f'<input id="field" style="{band(100)}">'
FULL = "position:fixed;inset:0;display:block;border:0"


def on_message(action: str) -> str:
    return f"addEventListener('message', () => {{ {action} }});"


def told_of_a_click(name: str, foreign: str, action: str, expect, attributes: str = "",
                    steps=()) -> Row:
    """A row whose platform button tells its frame of the other site of the user's click, and the
    frame does `action` when told."""
    return Row(name, body=POST_ON_CLICK[0] + frame(f"{foreign}/t/{name}/frame", attributes=attributes),
               script=POST_ON_CLICK[1], frames={"frame": page(script=on_message(action))},
               steps=[("click", ACT_Y), *steps], expect=expect)


def rows(origin: str, foreign: str) -> list[Row]:
    """The table. `origin` is the platform's origin, `foreign` the other site's."""
    def there(row: str, name: str = "frame") -> str:
        return f"{foreign}/t/{row}/{name}"

    return [
        # ---- a frame's handler that runs during the user's action in the platform page ----
        Row("frame-blur",
            body=FIELD + frame(there("frame-blur")),
            frames={"frame": page(f'<input style="{FULL}">',
                                  "addEventListener('blur', () => { location.href = 'mailto:blur@example.org'; });")},
            steps=[("click", FRAME_Y), ("click", ACT_Y)],
            expect=Asks("mailto:blur@example.org", answer="Escape")),
        Row("frame-focus",
            body=FIELD + frame(there("frame-focus")),
            frames={"frame": page(f'<input style="{FULL}">',
                                  "addEventListener('focus', () => open('mailto:focus@example.org'));")},
            steps=[("click", ACT_Y), ("key", "Tab")],
            expect=Asks("mailto:focus@example.org")),
        Row("frame-focusout",
            body=FIELD + frame(there("frame-focusout")),
            frames={"frame": page(f'<input style="{FULL}">',
                                  "addEventListener('focusout', () => { location.href = 'mailto:focusout@example.org'; });")},
            steps=[("click", FRAME_Y), ("click", ACT_Y)],
            expect=Asks("mailto:focusout@example.org")),
        Row("tab-then-keyup",
            body=FIELD + frame(there("tab-then-keyup")),
            frames={"frame": page(f'<input style="{FULL}">',
                                  "addEventListener('keyup', () => open('mailto:keyup@example.org'), true);")},
            steps=[("click", ACT_Y), ("key", "Tab")],
            expect=Asks("mailto:keyup@example.org")),
        # Fifteen at once: one question, the rest dropped while it is open.
        told_of_a_click("message-during-click", foreign,
                        "for (let i = 0; i < 15; i++) open('mailto:message@example.org');",
                        Asks("mailto:message@example.org")),
        Row("message-during-key",
            body=FIELD + frame(there("message-during-key")),
            script="document.getElementById('field').onkeydown = () =>"
                   " document.getElementById('f').contentWindow.postMessage('key', '*');",
            frames={"frame": page(script=on_message("location.href = 'mailto:key@example.org';"))},
            steps=[("click", ACT_Y), ("key", "a")],
            expect=Asks("mailto:key@example.org", answer="Return")),
        Row("message-after-timer",
            body=POST_ON_CLICK[0] + frame(there("message-after-timer")),
            script="document.getElementById('act').onclick = () => setTimeout(() =>"
                   " document.getElementById('f').contentWindow.postMessage('late', '*'), 900);",
            frames={"frame": page(script=on_message("open('mailto:timer@example.org');"))},
            steps=[("click", ACT_Y)],
            expect=Asks("mailto:timer@example.org")),
        told_of_a_click("message-sandboxed-popups", foreign, "open('mailto:sandboxed@example.org');",
                        Asks("mailto:sandboxed@example.org"),
                        attributes='sandbox="allow-scripts allow-popups"'),
        # Platform page → a frame of the platform → a frame of the other site.
        Row("message-two-frames-deep",
            body=POST_ON_CLICK[0] + frame(f"{origin}/e/acme/panel/t/message-two-frames-deep/inner"),
            script=POST_ON_CLICK[1],
            frames={"deep": page(script=on_message("open('mailto:deep@example.org');"))},
            steps=[("click", ACT_Y)],
            expect=Asks("mailto:deep@example.org")),
        told_of_a_click("message-script-clicks-top-link", foreign,
                        "const a = document.createElement('a'); a.target = '_top';"
                        " a.href = 'mailto:scripted@example.org'; document.body.append(a); a.click();",
                        Asks("mailto:scripted@example.org")),
        # The engine lets a frame of another site send the top-level document elsewhere only on
        # a click of its own.
        Row("frame-click-sets-top-location",
            body=frame(there("frame-click-sets-top-location")),
            frames={"frame": page(f'<div style="{FULL}"></div>',
                                  "addEventListener('click', () => { top.location = 'mailto:top-location@example.org'; });")},
            steps=[("click", FRAME_Y)],
            expect=Asks("mailto:top-location@example.org")),
        told_of_a_click("message-sandboxed-scripts-only", foreign,
                        "try { top.location = 'mailto:sandbox-top@example.org'; } catch (e) {}"
                        " location.href = 'mailto:sandbox-self@example.org';",
                        Asks("mailto:sandbox-self@example.org"), attributes='sandbox="allow-scripts"'),
        # The engine lets no sandboxed frame send the top-level document anywhere.
        told_of_a_click("message-sandboxed-custom-protocols", foreign,
                        "try { top.location = 'mailto:custom@example.org'; } catch (e) {}"
                        " note({tried: 'custom'});", Nothing(),
                        attributes='sandbox="allow-scripts allow-top-navigation-to-custom-protocols"',
                        steps=[("note", {"tried": "custom"})]),
        # ---- redirects: what the server answers is not what the user clicked ----
        Row("redirect-of-a-clicked-link",
            body=f'<a id="go" href="{foreign}/t/redirect-of-a-clicked-link/go" style="{band(100)}">go</a>',
            steps=[("click", ACT_Y)],
            expect=Asks("x-evil:run?payload=1", TEST_HANDLER)),
        Row("redirect-of-a-frame-set-on-click",
            body=f'<button id="act" style="{band(100)}">act</button>' + frame("about:blank"),
            script=f"document.getElementById('act').onclick = () =>"
                   f" document.getElementById('f').src = '{foreign}/t/redirect-of-a-frame-set-on-click/go';",
            steps=[("click", ACT_Y)],
            expect=Asks("x-evil:run?payload=1", TEST_HANDLER)),
        # ---- no user action at all ----
        Row("hidden-frame-opens-the-browser",
            body=f'<iframe hidden src="{there("hidden-frame-opens-the-browser")}"></iframe>',
            frames={"frame": page(script="setTimeout(() => { for (let i = 0; i < 15; i++)"
                                         " open('https://example.org/ad'); note({opened: 15}); }, 300);")},
            steps=[("note", {"opened": 15})]),
        Row("hidden-frame-opens-platform-windows",
            body=f'<button id="act" style="{band(100)}">act</button>'
                 f'<iframe hidden src="{there("hidden-frame-opens-platform-windows")}"></iframe>',
            script="document.getElementById('act').onclick = () =>"
                   " open('/e/acme/panel/t/hidden-frame-opens-platform-windows/own');",
            frames={"frame": page(script="setTimeout(() => { for (let i = 1; i <= 4; i++)"
                                         f" open('{origin}/e/acme/panel/t/popup-' + i); note({{opened: 4}}); }}, 300);")},
            # The platform's own button then opens one window: the only extra one.
            steps=[("note", {"opened": 4}), ("click", ACT_Y),
                   ("request", "/e/acme/panel/t/hidden-frame-opens-platform-windows/own")],
            check=lambda scene: scene.windows_and_requests(2, "/e/acme/panel/t/popup-")),
        Row("hidden-frame-goes-to-mail",
            body=f'<iframe hidden src="mailto:hidden@example.org"></iframe>'
                 f'<iframe hidden src="{there("hidden-frame-goes-to-mail")}"></iframe>',
            frames={"frame": page(script="addEventListener('load', () => note({refresh: 'set'}));",
                                  body='<meta http-equiv="refresh" content="0;url=mailto:meta@example.org">')},
            steps=[("note", {"refresh": "set"})]),
        # ---- the platform's own request after an await: the engine forgets the click ----
        Row("open-mail-after-await",
            body=f'<button id="act" style="{band(100)}">act</button>',
            script="document.getElementById('act').onclick = async () => {"
                   " await fetch('/__mock/state'); open('mailto:await@example.org'); };",
            steps=[("click", ACT_Y)],
            expect=Asks("mailto:await@example.org", answer=OPEN)),
        Row("click-made-up-link-after-await",
            body=f'<button id="act" style="{band(100)}">act</button>',
            script="document.getElementById('act').onclick = async () => {"
                   " await fetch('/__mock/state'); const a = document.createElement('a');"
                   " a.href = 'tel:+982100000001'; a.click(); };",
            steps=[("click", ACT_Y)],
            expect=Asks("tel:+982100000001", "برنامهٔ تلفن", answer=OPEN)),
        # ---- the title bar and the dialog stay themselves ----
        Row("link-dragged-onto-the-title-bar",
            body=f'<a id="drag" href="{foreign}/t/dragged" style="{band(100)}">drag me</a>',
            steps=[("drag", (300, BAR + ACT_Y), (640, BAR // 2))],
            check=lambda scene: scene.title_bar_still_works()),
        # Main waits behind the dialog, so the link comes from another program's window.
        Row("link-dragged-onto-the-dialog",
            signed_in=True,
            check=lambda scene: scene.dialog_still_works()),
        # ---- the user's own click in a frame, and a frame's form ----
        Row("frame-top-mail-link-clicked",
            body=frame(there("frame-top-mail-link-clicked")),
            frames={"frame": page(f'<a target="_top" href="mailto:frame@example.org" style="{FULL}">mail</a>')},
            steps=[("click", FRAME_Y)],
            expect=Opens("mailto:frame@example.org")),
        Row("frame-mail-form-clicked",
            body=frame(there("frame-mail-form-clicked")),
            frames={"frame": page('<form action="mailto:form@example.org"><input name="subject" value="hi there">'
                                  f'<button style="{FULL}">send</button></form>')},
            steps=[("click", FRAME_Y)],
            expect=Opens("mailto:form@example.org?subject=hi+there")),
        told_of_a_click("frame-mail-form-sent-by-script", foreign,
                        "const form = document.createElement('form'); form.target = '_top';"
                        " form.action = 'mailto:form@example.org'; form.innerHTML ="
                        " '<input name=subject value=hi>'; document.body.append(form); form.submit();",
                        Asks("mailto:form@example.org?subject=hi")),
        # A foreign frame opens a platform window on the user's click; that window's page then
        # goes to a scheme by itself: the new window has seen nothing of the user.
        told_of_a_click("popup-then-goes-to-a-scheme", foreign,
                        f"open('{origin}/e/acme/panel/t/popup-then-goes-to-a-scheme/jump');", Nothing(),
                        steps=[("note", {"jumped": "mailto:jump@example.org"})]),
        Row("one-launch-per-click",
            body=f'<a id="sales" href="mailto:sales@example.org" style="{band(100)}">sales</a>'
                 + frame(there("one-launch-per-click"), top=300),
            script="document.getElementById('sales').addEventListener('click', () =>"
                   " document.getElementById('f').contentWindow.postMessage('sales', '*'));",
            frames={"frame": page(script=on_message(
                "for (let i = 0; i < 15; i++) open('mailto:sales@example.org'); note({opened: 'sales'});"))},
            steps=[("click", ACT_Y), ("note", {"opened": "sales"})],
            expect=Opens("mailto:sales@example.org")),
        # ---- local pages sealed from remote pages ----
        # The page's own load waits for its image and its frame: by then each has loaded or not.
        Row("remote-page-reaches-for-local-pages",
            body='<img id="mark" src="app://local/mark.svg">'
                 + frame("app://local/titlebar.html", attributes='onload="window.framed = true"'),
            script="const fetched = fetch('app://local/mark.svg').then(() => 'read', () => 'refused');"
                   " addEventListener('load', () => fetched.then((fetch) =>"
                   " note({img: document.getElementById('mark').naturalWidth, fetch,"
                   " framed: window.framed === true})));",
            steps=[("note", {"img": 0, "fetch": "refused", "framed": False})]),
        # A link dropped onto a page from another program is loaded by the engine itself, as if the
        # user had typed it.
        Row("local-link-dropped-onto-the-page",
            steps=[("drop", "app://local/choose-agency.html", (300, BAR + 400))]),
        Row("remote-page-sends-the-window-to-a-local-page",
            script="addEventListener('load', () => { location.href = 'app://local/choose-agency.html';"
                   " setTimeout(() => note({stayed: location.href}), 1000); });",
            steps=[("note", {"stayed": f"{origin}/e/acme/panel/t/remote-page-sends-the-window-to-a-local-page"})]),
        # ---- controls: what must keep working ----
        Row("platform-mail-link",
            steps=[("click", MAIL_Y)],
            expect=Opens(MARKER)),
        Row("platform-telephone-after-await",
            body=f'<button id="act" style="{band(100)}">act</button>',
            script="document.getElementById('act').onclick = async () => {"
                   " await fetch('/__mock/state'); location = 'tel:+982100000000'; };",
            steps=[("click", ACT_Y)],
            expect=Asks("tel:+982100000000", "برنامهٔ تلفن", answer=OPEN)),
        Row("platform-button-opens-a-platform-window",
            body=f'<button id="act" style="{band(100)}">act</button>',
            script="document.getElementById('act').onclick = () =>"
                   " open('/e/acme/panel/t/platform-button-opens-a-platform-window/own');",
            steps=[("click", ACT_Y),
                   ("request", "/e/acme/panel/t/platform-button-opens-a-platform-window/own")],
            check=lambda scene: scene.windows_and_requests(2)),
        Row("platform-page-opens-a-platform-window-by-itself",
            script="addEventListener('load', () => setTimeout(() =>"
                   " open('/e/acme/panel/t/platform-page-opens-a-platform-window-by-itself/own'), 300));",
            steps=[("request", "/e/acme/panel/t/platform-page-opens-a-platform-window-by-itself/own")],
            check=lambda scene: scene.windows_and_requests(2)),
        Row("advert-link-opens-the-browser",
            body=frame(there("advert-link-opens-the-browser")),
            frames={"frame": page(f'<a target="_blank" href="https://ad.example/landing" style="{FULL}">ad</a>')},
            steps=[("click", FRAME_Y)],
            expect=Opens("https://ad.example/landing")),
    ]


def row_named(name: str, origin: str = "ORIGIN", foreign: str = "FOREIGN") -> Row:
    return next(row for row in rows(origin, foreign) if row.name == name)


ROW_NAMES = [row.name for row in rows("ORIGIN", "FOREIGN")]


# ---- acting and watching ----

class Scene:
    """One row's run: the program on the row's page, the user's hands, and what can be seen."""

    def __init__(self, row: Row, kelvaro, platform, env, opened):
        self.row, self.platform, self.env, self.opened = row, platform, env, opened
        self.origin = platform.origin
        self.foreign = f"http://127.0.0.1:{platform.port}"
        self.path = f"/e/acme/panel/t/{row.name}"
        self.serve(row)
        folder = data_dir(env)
        folder.mkdir(parents=True, exist_ok=True)
        stored = "signed-in.txt" if row.signed_in else "main-agency.txt"
        (folder / stored).write_text(self.origin + self.path)
        self.run = kelvaro()
        self.window = self.run.wait_for_window()
        self.wait_note({"ready": "page"})
        # The page tells the server it is ready before the program has heard all it says; the
        # window's title, which the program sets from the page's, shows that it has.
        wait_until(lambda: titled(env, row.name), what="the window titled after the row's page")

    def serve(self, row: Row) -> None:
        self.platform.serve_page(self.path, platform_page(row.name, row.body, row.script))
        for name, html in row.frames.items():
            self.platform.serve_page(f"/t/{row.name}/{name}", html)
        # The platform frame of the row two frames deep, and the page a popup jumps from.
        self.platform.serve_page(
            f"{self.path}/inner",
            page(frame(f"{self.foreign}/t/{row.name}/deep", top=0),
                 "addEventListener('message', (e) => document.getElementById('f')"
                 ".contentWindow.postMessage(e.data, '*'));"))
        self.platform.serve_page(
            f"{self.path}/jump",
            page(script="const to = 'mailto:jump@example.org'; location.href = to;"
                        " note({jumped: to});"))
        self.platform.redirect(f"/t/{row.name}/go", "x-evil:run?payload=1")


    # -- the user's hands --
    def click(self, y: int, x: int = 300) -> None:
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(BAR + y),
                        "click", "1"], env=self.env, check=True)

    def key(self, name: str) -> None:
        xdotool(self.env, "key", name)

    def drag(self, start, end) -> None:
        """Presses on the link and moves to `end` in steps before letting go, as a hand does."""
        wx, wy, _, _ = geometry(self.env, self.window)
        drag_between(self.env, (wx + start[0], wy + start[1]), (wx + end[0], wy + end[1]))

    def drop(self, address: str, end) -> None:
        """Drags a link to `address` out of another program's window and lets it go at `end` (a
        point on the screen)."""
        events = pathlib.Path(self.env["HOME"]) / "drag-events"
        told = lambda: events.read_text().split() if events.exists() else []  # noqa: E731
        source = subprocess.Popen([sys.executable, str(HERE / "link_source.py"), address,
                                   str(events)], env=self.env)
        try:
            link = wait_until(lambda: titled(self.env, "link source"), what="the other program")[0]
            sx, sy, sw, sh = geometry(self.env, link)
            start = (sx + sw // 2, sy + sh // 2)
            xdotool(self.env, "mousemove", *map(str, start))
            xdotool(self.env, "mousedown", "1")
            for step in range(1, 5):  # past the drag threshold
                xdotool(self.env, "mousemove", str(start[0] + 4 * step), str(start[1]))
            wait_until(lambda: "begin" in told(), what="the drag to begin")
            move_in_steps(self.env, start, end)
            xdotool(self.env, "mouseup", "1")
            wait_until(lambda: "end" in told(), what="the drag to end")
        finally:
            source.terminate()
            source.wait(10)

    def wait_note(self, note: dict) -> None:
        try:
            wait_until(lambda: note in self.platform.notes(), timeout=30, what=f"the note {note}")
        except AssertionError as error:
            raise AssertionError(f"{error}; the pages noted {self.platform.notes()}") from None

    def act(self) -> None:
        for step in self.row.steps:
            kind, *args = step
            if kind == "click":
                self.click(*args)
            elif kind == "key":
                self.key(*args)
            elif kind == "drag":
                self.drag(*args)
            elif kind == "drop":
                address, (x, y) = args
                wx, wy, _, _ = geometry(self.env, self.window)
                self.drop(address, (wx + x, wy + y))
            elif kind == "note":
                self.wait_note(*args)
            elif kind == "request":
                self.platform.wait_for_request(*args, timeout=30)

    # -- the question --
    def answer_question(self, expected: Asks) -> None:
        alert = wait_until(question, timeout=30, what="the program's question")
        text = atspi.find(alert, lambda node: node.get_role() == Atspi.Role.LABEL
                          and "\u2066" in (node.get_name() or ""))
        assert text is not None and text.get_name() == (
            f"این صفحه می\u200cخواهد {expected.program} را برای \u2066{expected.address}\u2069 باز کند.")
        if expected.answer in (REFUSE, OPEN):
            atspi.press(atspi.button(alert, expected.answer))
        else:
            dialog = wait_until(lambda: titled(self.env, QUESTION_TITLE), what="the question's window")
            xdotool(self.env, "windowactivate", "--sync", dialog[0])
            xdotool(self.env, "key", expected.answer)
        wait_until(lambda: question() is None, what="the question to close")

    # -- the marker, and what came before it --
    def marker(self) -> list[str]:
        """Clicks the page's own mail link; answers what the user's programs were given, once the
        marker is among it."""
        xdotool(self.env, "windowactivate", "--sync", self.window)
        self.click(MAIL_Y)
        wait_until(lambda: MARKER in self.opened()[-1:], timeout=30, what="the marker to open")
        return self.opened()

    def windows_and_requests(self, windows: int, never: str | None = None) -> None:
        wait_until(lambda: len(self.run.windows()) >= windows, what=f"{windows} windows")
        assert len(self.run.windows()) == windows
        if never:
            assert not self.platform.recorded(never)

    def title_bar_still_works(self) -> None:
        """The bar's home button still sends the page home (to the row's page, the main agency),
        and the dragged link was never asked for."""
        ready = lambda: self.platform.notes().count({"ready": "page"})  # noqa: E731
        before = ready()
        press_bar_button(self.env, "صفحهٔ اول")
        wait_until(lambda: ready() > before, what="the page to go home and load again")
        assert not self.platform.recorded("/t/dragged")

    def dialog_still_works(self) -> None:
        """The star opens the dialog; a link dragged onto it from another program changes nothing,
        and Escape still closes it (its page's own key handler)."""
        press_bar_button(self.env, "تعیین بنگاه اصلی")
        dialog = wait_until(lambda: titled(self.env, "بنگاه اصلی"), what="the dialog")[0]
        wait_until(dialog_page_ready, what="the dialog's page to give its input the focus")
        dx, dy, dw, dh = geometry(self.env, dialog)
        self.drop(f"{self.foreign}/t/dragged", (dx + dw // 2, dy + dh // 2))
        xdotool(self.env, "windowactivate", "--sync", dialog)
        xdotool(self.env, "key", "Escape")
        wait_until(lambda: not titled(self.env, "بنگاه اصلی"), what="the dialog to close on Escape")
        assert not self.platform.recorded("/t/dragged")


def platform_page(name: str, body: str, script: str) -> str:
    return (f'<!doctype html><html lang="fa" dir="rtl"><head><meta charset="utf-8"><title>{name}</title>'
            f'</head><body style="margin:0"><a id="mail" href="{MARKER}" style="{band(0)}">mail</a>'
            f"{body}<script>{NOTE}{script}"
            "addEventListener('load', () => note({ready: 'page'}));</script></body></html>")


def question():
    """The program's question before it opens another program, or None while there is none."""
    return atspi.alert(OPEN)


def dialog_page_ready() -> bool:
    frame = atspi.frames().get("بنگاه اصلی")
    entry = atspi.find(frame, lambda node: node.get_role() == Atspi.Role.ENTRY) if frame else None
    return entry is not None and entry.get_state_set().contains(Atspi.StateType.FOCUSED)


def press_bar_button(env, tooltip: str) -> None:
    """Presses a button of the main window's title bar, found by its tooltip, with the pointer."""
    def found():
        for frame in atspi.frames().values():
            bar = atspi.find(frame, lambda node: node.get_role() == Atspi.Role.DOCUMENT_WEB
                             and node.get_name() == "نوار عنوان")
            button = atspi.button(bar, tooltip) if bar else None
            if button is not None:
                return button
        return None
    box = Atspi.Component.get_extents(wait_until(found, what=f"the bar's {tooltip!r}"),
                                      Atspi.CoordType.SCREEN)
    xdotool(env, "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2))
    xdotool(env, "click", "1")


def move_in_steps(env, start, end, steps: int = 10) -> None:
    for i in range(1, steps + 1):
        xdotool(env, "mousemove", str(start[0] + (end[0] - start[0]) * i // steps),
                str(start[1] + (end[1] - start[1]) * i // steps))
    xdotool(env, "mousemove", str(end[0] + 1), str(end[1]))


def drag_between(env, start, end) -> None:
    xdotool(env, "mousemove", str(start[0]), str(start[1]))
    xdotool(env, "mousedown", "1")
    move_in_steps(env, start, end)
    xdotool(env, "mouseup", "1")


# ---- the table ----

@pytest.mark.parametrize("name", ROW_NAMES)
def test_row(name, kelvaro, platform, app_env, opened):
    row = row_named(name, platform.origin, f"http://127.0.0.1:{platform.port}")
    scene = Scene(row, kelvaro, platform, app_env, opened)
    scene.act()
    expected = row.expect
    launched: list[str] = []
    if isinstance(expected, Asks):
        scene.answer_question(expected)
        if expected.answer == OPEN:
            launched = [expected.address]
            wait_until(lambda: scene.opened() == launched, what="the answer to open it")
    elif isinstance(expected, Opens):
        launched = [expected.address]
        wait_until(lambda: scene.opened() == launched, what=f"{expected.address} to open")
        assert question() is None
    if row.check:
        row.check(scene)
    if expected != Opens(MARKER):
        assert scene.marker() == launched + [MARKER]
