"""The window on the desktop with the real engine: the badge over the icon and the launcher entry,
the urgency hint, drag regions, the resize ring, page zoom and the permission prompt.

Moving, resizing, maximising and focus need a window manager: openbox runs on the test display
while this module's tests run, and stops before the other modules' tests."""
import json
import os
import pathlib
import re
import subprocess

import pytest

from framework_probe import EVERYONE, PERMISSIVE, page
from test_program_startup import Program, data_dir
from launcher_entry import launcher_entries  # noqa: F401  (the fixture)
from waiting import wait_until
from x11 import Panel, change_wm_state, double_click, geometry, shaped_pixels, start_window_manager, window_id

BOTH_WINDOW_COMMANDS = {"window:drag": EVERYONE, "window:toggle_maximize": EVERYONE}
PROMPT_TITLE = "اجازهٔ دسترسی"


@pytest.fixture(scope="module")
def window_manager(display, tmp_path_factory):
    home = tmp_path_factory.mktemp("wm-home")
    env = dict(os.environ, DISPLAY=display, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_CACHE_HOME=str(home / ".cache"))
    wm = start_window_manager(["openbox", "--sm-disable"], env)
    yield
    wm.terminate()
    wm.wait(30)


@pytest.fixture
def probe(probe, window_manager):
    """This module's probes run with the window manager on the display."""
    return probe


def run(env, *args):
    return subprocess.run(args, env=env, capture_output=True, text=True).stdout


def cardinals(env, wid, prop):
    out = run(env, "xprop", "-id", wid, "-notype", "-f", prop, "32c", prop)
    if "=" not in out:
        return []
    return [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]


def icons(env, wid):
    """_NET_WM_ICON as {(width, height): [(r, g, b, a), ...]}."""
    values, found = cardinals(env, wid, "_NET_WM_ICON"), {}
    while len(values) >= 2:
        w, h = values[0], values[1]
        argb = values[2:2 + w * h]
        found[(w, h)] = [((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24) for p in argb]
        values = values[2 + w * h:]
    return found


def net_wm_state(env, wid):
    return run(env, "xprop", "-id", wid, "_NET_WM_STATE")


def urgent(env, wid):
    hints = cardinals(env, wid, "WM_HINTS")
    return bool(hints) and bool(hints[0] & 256)


def xdotool(env, *args):
    subprocess.run(["xdotool", *args], env=env, check=True)


def drag(env, start, delta, arrived=None, what="the drag to arrive"):
    """Presses at `start`, moves by `delta` and releases. With `arrived`, the button stays down
    until that holds: the window manager takes the pointer only once the program asked it to, so
    the pointer keeps stepping a pixel off the end and back until the window has followed."""
    x, y = start
    end_x, end_y = x + delta[0], y + delta[1]
    xdotool(env, "mousemove", str(x), str(y))
    xdotool(env, "mousedown", "1")
    xdotool(env, "mousemove", str(x + delta[0] // 2), str(y + delta[1] // 2))
    xdotool(env, "mousemove", str(end_x), str(end_y))

    def followed():
        xdotool(env, "mousemove", str(end_x + 1), str(end_y + 1))
        xdotool(env, "mousemove", str(end_x), str(end_y))
        return arrived()

    try:
        if arrived is not None:
            wait_until(followed, what=what)
    finally:
        xdotool(env, "mouseup", "1")


def test_a_badge_goes_over_the_icon_and_docks_hear_of_it(probe, app_env, launcher_entries, tmp_path):
    plain_icon = tmp_path / "blue.png"
    subprocess.run(["convert", "-size", "64x64", "xc:#0000ff", f"PNG32:{plain_icon}"], check=True)
    p = probe({
        "icon_file": str(plain_icon), "csp": PERMISSIVE, "assets": {"/a.html": page("a")},
        "windows": [{"label": label, "title": f"Probe {label}", "width": 300, "height": 200,
                     "webviews": [{"label": label, "local": "a.html", "bounds": [0, 0, 300, 200]}]}
                    for label in ("main", "second")],
    })
    wid = window_id(app_env, "Probe main")
    plain = wait_until(lambda: icons(app_env, wid), what="the plain icon")
    assert set(plain) == {(64, 64)} and set(plain[(64, 64)]) == {(0, 0, 255, 255)}
    assert launcher_entries.heard() == []  # nothing said on the bus before a badge

    assert p.act("overlay", window="main", badge=[255, 0, 0], count=3)["ok"]
    badged = wait_until(lambda: icons(app_env, wid).get((64, 64)) != plain[(64, 64)] and icons(app_env, wid),
                        what="the badged icon")[(64, 64)]
    at = lambda x, y: badged[y * 64 + x]  # noqa: E731
    assert at(63, 63) == at(32, 32) == (255, 0, 0, 255)  # the badge, a quarter of the icon
    assert at(31, 63) == at(63, 31) == at(0, 0) == (0, 0, 255, 255)
    uri, _ = launcher_entries.wait_for(count=3, count_visible=True)
    assert uri == "application://com.kelvaro.probe.desktop"
    # Docks show the unread count of every window that carries a badge.
    assert p.act("overlay", window="second", badge=[255, 0, 0], count=4)["ok"]
    launcher_entries.wait_for(count=7, count_visible=True)
    assert p.act("overlay", window="main", badge=None)["ok"]
    wait_until(lambda: icons(app_env, wid) == plain, what="the plain icon again")
    launcher_entries.wait_for(count=4, count_visible=True)
    assert p.act("overlay", window="second", badge=None)["ok"]
    launcher_entries.wait_for(count=0, count_visible=False)
    assert len(launcher_entries.heard()) == 4


def test_attention_sets_the_urgency_hint_until_the_window_gets_the_focus(probe, app_env, launcher_entries):
    p = probe({
        "csp": PERMISSIVE, "assets": {"/a.html": page("a")},
        "windows": [{"label": label, "title": f"Probe {label}", "position": [x, 50], "width": 300, "height": 200,
                     "webviews": [{"label": label, "local": "a.html", "bounds": [0, 0, 300, 200]}]}
                    for label, x in (("first", 50), ("second", 500))],
    })
    first, second = window_id(app_env, "Probe first"), window_id(app_env, "Probe second")
    assert p.act("focus", window="second")["ok"]
    p.event("window", window="second", kind="focused", focused=True)
    assert p.act("attention", window="second")["ok"]  # has the focus: nothing to ask for
    assert p.act("attention", window="first")["ok"]
    wait_until(lambda: urgent(app_env, first), what="the urgency hint")
    assert not urgent(app_env, second)
    launcher_entries.wait_for(urgent=True)
    assert p.act("focus", window="first")["ok"]
    p.event("window", window="first", kind="focused", focused=True)
    wait_until(lambda: not urgent(app_env, first), what="the hint to clear")
    launcher_entries.wait_for(urgent=False)


def drag_page(region_attrs):
    return page(f"<div id='region' {region_attrs}><span id='child'>child</span></div>",
                "<style>html,body{margin:0;height:100%}#region{height:60px;background:#336}"
                "#child{display:inline-block;width:80px;height:60px;background:#633}</style>")


def test_a_drag_region_moves_the_window_and_a_double_press_maximises_it(probe, app_env):
    p = probe({
        "csp": PERMISSIVE, "grants": BOTH_WINDOW_COMMANDS,
        "assets": {"/bar.html": drag_page("data-window-drag")},
        "windows": [{"label": "main", "title": "Probe drag", "decorations": False, "position": [100, 100],
                     "width": 500, "height": 300,
                     "webviews": [{"label": "bar-main", "local": "bar.html", "bounds": [0, 0, 500, 300],
                                   "kind": "light"}]}],
    })
    p.event("load", webview="bar-main", kind="finished")
    wid = window_id(app_env, "Probe drag")
    x, y, w, h = geometry(app_env, wid)

    drag(app_env, (x + 40, y + 30), (120, 80))  # on the unmarked child: no move
    # Had that moved the window, this press would miss it and the window would never reach here.
    drag(app_env, (x + 200, y + 30), (60, 40),
         arrived=lambda: geometry(app_env, wid)[:2] == (x + 60, y + 40), what="the window to move")

    x, y = x + 60, y + 40
    double_click(app_env["DISPLAY"], x + 200, y + 30)
    wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(app_env, wid), what="maximised")
    assert p.act("maximized", window="main")["value"] is True


def test_a_window_not_granted_the_toggle_only_moves(probe, app_env):
    p = probe({
        "csp": PERMISSIVE, "grants": {"window:drag": EVERYONE, "window:toggle_maximize": [{"webviews": ["bar-*"]}]},
        "assets": {"/dialog.html": drag_page("data-window-drag")},
        "windows": [{"label": "dialog", "title": "Probe dialog", "decorations": False, "position": [300, 200],
                     "width": 400, "height": 200,
                     "webviews": [{"label": "dialog", "local": "dialog.html", "bounds": [0, 0, 400, 200],
                                   "kind": "light"}]}],
    })
    p.event("load", webview="dialog", kind="finished")
    wid = window_id(app_env, "Probe dialog")
    x, y, _, _ = geometry(app_env, wid)
    double_click(app_env["DISPLAY"], x + 200, y + 30)
    # The drag's command follows the refused toggle through the same page: once the dialog has
    # moved, a toggle would have reached the window manager before it.
    drag(app_env, (x + 200, y + 30), (-100, 60),
         arrived=lambda: geometry(app_env, wid)[:2] == (x - 100, y + 60), what="the dialog to move")
    assert "MAXIMIZED" not in net_wm_state(app_env, wid)


RING_PAGE = page("<script>addEventListener('mousedown', e => __bridge__.invoke('report', "
                 "{press: [e.clientX, e.clientY]}));</script>",
                 "<style>html,body{margin:0;height:100%;background:#ddd}</style>")


def test_the_resize_ring_resizes_and_lets_inner_presses_through(probe, app_env):
    p = probe({
        "csp": PERMISSIVE, "grants": {"report": EVERYONE},
        "assets": {"/page.html": RING_PAGE},
        "windows": [{"label": "main", "title": "Probe ring", "decorations": False, "position": [200, 150],
                     "width": 400, "height": 300,
                     # Larger than the window at any size it takes here: the ring lies over the page.
                     "webviews": [{"label": "page-main", "local": "page.html", "bounds": [0, 0, 2000, 1200]}]}],
    })
    p.event("load", webview="page-main", kind="finished")
    wid = window_id(app_env, "Probe ring")
    x, y, w, h = geometry(app_env, wid)
    assert (w, h) == (400, 300)

    def resized_to(size):
        return lambda: geometry(app_env, wid)[2:] == size

    def known_to_the_program(size):
        # The ring is laid out anew only once the program has heard of the size: a press before
        # that would miss the new edges.
        def check():
            sizes = [e["size"] for e in p.events if e["event"] == "window" and e["kind"] == "resized"]
            return sizes[-1:] == [list(size)]
        wait_until(check, what=f"the program to know its size {size}")

    drag(app_env, (x + w - 2, y + 150), (100, 0),  # the right edge
         arrived=resized_to((500, 300)), what="the window to widen")
    known_to_the_program((500, 300))
    drag(app_env, (x + 498, y + 298), (-50, 40),  # the bottom-right corner
         arrived=resized_to((450, 340)), what="the corner resize")
    assert not any(e["event"] == "report" for e in p.events)  # the ring took those presses

    xdotool(app_env, "mousemove", str(x + 440), str(y + 150))  # 10 px inside the right edge
    xdotool(app_env, "click", "1")
    assert p.report(press=...)["args"]["press"] == [440, 150]

    # Maximised, the window has no ring: a press at the very edge reaches the page.
    assert p.act("maximize", window="main")["ok"]
    wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(app_env, wid), what="maximised")
    # The window hides its ring when it hears of the new state, which it then also answers.
    wait_until(lambda: p.act("maximized", window="main")["value"], what="the window to know it")
    mx, my, mw, mh = geometry(app_env, wid)
    xdotool(app_env, "mousemove", str(mx + mw - 1), str(my + 200))
    xdotool(app_env, "click", "1")
    p.wait_for(lambda e: e["event"] == "report" and e["args"].get("press") == [mw - 1, 200],
               what="the press on the maximised window's edge reaching the page")


def test_a_window_that_cannot_be_resized_has_no_ring(probe, app_env):
    p = probe({
        "csp": PERMISSIVE, "grants": {"report": EVERYONE},
        "assets": {"/page.html": RING_PAGE},
        "windows": [{"label": "main", "title": "Probe fixed", "decorations": False, "resizable": False,
                     "position": [200, 150], "width": 400, "height": 300,
                     "webviews": [{"label": "page-main", "local": "page.html", "bounds": [0, 0, 400, 300]}]}],
    })
    p.event("load", webview="page-main", kind="finished")
    x, y, w, h = geometry(app_env, window_id(app_env, "Probe fixed"))
    drag(app_env, (x + w - 2, y + 150), (60, 0))
    # The press reached the page: there was no ring to take it.
    assert p.report(press=...)["args"]["press"] == [398, 150]
    assert geometry(app_env, window_id(app_env, "Probe fixed"))[2:] == (400, 300)


ZOOM_PAGE = page("<script>window.__width = () => __bridge__.invoke('report', {width: innerWidth, "
                 "at: location.pathname});</script>", "<style>html,body{margin:0;height:100%}</style>")


def test_ctrl_wheel_and_keys_zoom_pages_and_never_title_bars(probe, app_env):
    p = probe({
        "csp": PERMISSIVE, "grants": {"report": EVERYONE},
        "assets": {"/bar.html": ZOOM_PAGE, "/page.html": ZOOM_PAGE},
        "windows": [{"label": "main", "title": "Probe zoom", "decorations": False, "position": [100, 100],
                     "width": 550, "height": 400,
                     "webviews": [{"label": "bar-main", "local": "bar.html", "bounds": [0, 0, 550, 40], "kind": "light"},
                                  {"label": "page-main", "local": "page.html", "bounds": [0, 40, 550, 360],
                                   "zoom": True}]}],
    })
    p.event("load", webview="bar-main", kind="finished")
    p.event("load", webview="page-main", kind="finished")
    wid = window_id(app_env, "Probe zoom")
    x, y, _, _ = geometry(app_env, wid)

    def width(webview):
        seen = len(p.events)
        p.act("eval", webview=webview, script="__width()")
        return p.wait_for(lambda e: e["event"] == "report" and "width" in e["args"]
                          and any(x is e for x in p.events[seen:]),
                          what=f"the width {webview} reports")["args"]["width"]

    def expect(webview, value):
        wait_until(lambda: width(webview) == value, what=f"{webview} {value} CSS pixels wide")

    def ctrl_wheel(px, py, button, times=1):
        xdotool(app_env, "mousemove", str(px), str(py))
        xdotool(app_env, "keydown", "ctrl")
        xdotool(app_env, "click", "--repeat", str(times), "--delay", "60", button)
        xdotool(app_env, "keyup", "ctrl")

    assert width("page-main") == 550 and width("bar-main") == 550
    ctrl_wheel(x + 275, y + 200, "4")  # up: one step in, 110 %
    expect("page-main", 500)
    ctrl_wheel(x + 275, y + 20, "4", times=3)  # over the title bar: nothing
    ctrl_wheel(x + 275, y + 200, "5", times=2)  # down twice: 90 %
    expect("page-main", 611)
    # The wheel over the bar came first: had it zoomed the bar, the bar would show it by now.
    assert width("bar-main") == 550

    xdotool(app_env, "mousemove", str(x + 275), str(y + 200))
    xdotool(app_env, "click", "1")  # the page takes the keyboard
    xdotool(app_env, "key", "ctrl+0")
    expect("page-main", 550)
    xdotool(app_env, "key", "ctrl+equal")
    expect("page-main", 500)
    xdotool(app_env, "key", "ctrl+minus", "ctrl+minus")
    expect("page-main", 611)


CAMERA_PAGE = page("<button id='b'>camera</button><script>"
                   "const ask = () => navigator.mediaDevices.getUserMedia({video: true}).then("
                   " s => __bridge__.invoke('report', {camera: 'granted'}),"
                   " e => __bridge__.invoke('report', {camera: e.name}));"
                   "window.__notify = () => Notification.requestPermission().then("
                   " r => __bridge__.invoke('report', {notifications: r}));"
                   "document.getElementById('b').addEventListener('click', ask);</script>",
                   "<style>button{width:300px;height:200px}</style>")


def camera_config(answer):
    return {
        "csp": PERMISSIVE, "grants": {"report": EVERYONE}, "permission": answer,
        "assets": {"/cam.html": CAMERA_PAGE},
        "windows": [{"label": "main", "title": "Probe camera", "position": [100, 100], "width": 500, "height": 400,
                     "webviews": [{"label": "page-main", "local": "cam.html", "bounds": [0, 0, 500, 400],
                                  "stand_in_capture_devices": True}]}],
    }


def press_camera_button(p, env):
    p.event("load", webview="page-main", kind="finished")
    x, y, _, _ = geometry(env, window_id(env, "Probe camera"))
    xdotool(env, "mousemove", str(x + 100), str(y + 100))
    xdotool(env, "click", "1")


def test_default_asks_the_user_over_the_window_and_applies_the_choice(probe, app_env):
    env = app_env
    p = probe(camera_config("default"), env)
    press_camera_button(p, env)
    assert p.event("permission", webview="page-main")["kind"] == 1  # the camera alone
    dialog = window_id(env, PROMPT_TITLE)
    main = window_id(env, "Probe camera")
    assert f"window id # {hex(int(main))}" in run(env, "xprop", "-id", dialog, "WM_TRANSIENT_FOR")
    xdotool(env, "windowactivate", "--sync", dialog)
    xdotool(env, "key", "Escape")  # no deliberate choice: refused
    assert p.report(camera=...)["args"]["camera"] == "NotAllowedError"
    wait_until(lambda: not run(env, "xdotool", "search", "--name", f"^{PROMPT_TITLE}$").strip(),
               what="the prompt to close")

    # Notifications are asked about like the rest; a deliberate refusal holds for the run.
    p.act("eval", webview="page-main", script="__notify()")
    p.event("permission", webview="page-main", kind=5)
    dialog = window_id(env, PROMPT_TITLE)
    xdotool(env, "windowactivate", "--sync", dialog)
    xdotool(env, "key", "Return")  # the refusing button is the default one
    assert p.report(notifications=...)["args"]["notifications"] == "denied"
    wait_until(lambda: not run(env, "xdotool", "search", "--name", f"^{PROMPT_TITLE}$").strip(),
               what="the prompt to close")
    p.act("eval", webview="page-main", script="__notify()")
    answers = lambda: [x["args"]["notifications"] for x in p.events  # noqa: E731
                       if x["event"] == "report" and "notifications" in x["args"]]
    p.wait_for(lambda e: len(answers()) == 2, what="the second answer about notifications")
    assert answers() == ["denied", "denied"]
    assert not run(env, "xdotool", "search", "--name", f"^{PROMPT_TITLE}$").strip()


def test_allow_grants_without_asking(probe, app_env):
    env = app_env
    p = probe(camera_config("allow"), env)
    press_camera_button(p, env)
    p.event("permission", webview="page-main")
    assert p.report(camera=...)["args"]["camera"] == "granted"
    assert not run(env, "xdotool", "search", "--name", f"^{PROMPT_TITLE}$").strip()




def test_a_frame_the_page_lets_use_the_camera_asks_the_hook_and_one_without_is_refused_unasked(
        probe, platform, app_env):
    # The engine does not say which frame asks: the page's hook answers for the frame the page
    # delegates the camera to; a frame without the delegation is refused by the engine itself.
    foreign = f"http://127.0.0.1:{platform.port}/camera"
    frames = page(
        f'<iframe allow="camera" src="{foreign}" style="position:fixed;top:0;left:0;width:100%;height:220px;border:0"></iframe>'
        f'<iframe src="{foreign}" style="position:fixed;top:300px;left:0;width:100%;height:220px;border:0"></iframe>')
    config = camera_config("allow")
    config["csp"] = PERMISSIVE + "; frame-src http:"
    config["assets"] = {"/cam.html": frames}
    config["windows"][0]["height"] = 600
    config["windows"][0]["webviews"][0]["bounds"] = [0, 0, 500, 600]
    p = probe(config)
    host = f"127.0.0.1:{platform.port}"
    p.event("load", webview="page-main", kind="finished")  # with both frames
    x, y, _, _ = geometry(app_env, window_id(app_env, "Probe camera"))
    xdotool(app_env, "mousemove", str(x + 100), str(y + 150))
    xdotool(app_env, "click", "1")
    wait_until(lambda: {"camera": "granted", "host": host} in platform.notes(), what="the camera")
    xdotool(app_env, "mousemove", str(x + 100), str(y + 450))
    xdotool(app_env, "click", "1")
    wait_until(lambda: {"camera": "NotAllowedError", "host": host} in platform.notes(), what="the refusal")
    assert len([e for e in p.events if e["event"] == "permission"]) == 1


def shape_extents(env, wid):
    """The window's shape extents as "WxH+X+Y", or None when it has none."""
    found = re.search(r"Window shape extents:\s+(\S+)", run(env, "xwininfo", "-shape", "-id", wid))
    return found.group(1) if found else None


def test_a_shape_cuts_the_window_and_none_gives_the_rectangle_back(probe, app_env):
    p = probe({
        "csp": PERMISSIVE, "assets": {"/a.html": page("a")},
        "windows": [{"label": "main", "title": "Probe shape", "decorations": False, "width": 300, "height": 200,
                     "webviews": [{"label": "main", "local": "a.html", "bounds": [0, 0, 300, 200]}]}],
    })
    wid = window_id(app_env, "Probe shape")
    assert shape_extents(app_env, wid) is None
    assert p.act("shape", window="main", rects=[[20, 30, 100, 50], [20, 80, 60, 10]])["ok"]
    wait_until(lambda: shape_extents(app_env, wid) == "100x60+20+30", what="the shape")
    assert p.act("shape", window="main", rects=None)["ok"]
    wait_until(lambda: shape_extents(app_env, wid) is None, what="the shape to go")


# ---- the window's state and its monitor ----

def state_changed_since(p, seen):
    return p.wait_for(lambda e: e["event"] == "window" and e["kind"] == "state_changed"
                      and any(e is x for x in p.events[seen:]), what="a change of the window's state")


def test_state_changes_are_window_events_and_the_monitor_is_known(probe, app_env):
    p = probe({
        "csp": PERMISSIVE, "assets": {"/a.html": page("a")},
        "windows": [{"label": "main", "title": "Probe state", "decorations": False, "position": [100, 120],
                     "width": 600, "height": 400,
                     "webviews": [{"label": "main", "local": "a.html", "bounds": [0, 0, 600, 400]}]}],
    })
    wid = window_id(app_env, "Probe state")
    x, y, _, _ = geometry(app_env, wid)
    assert p.act("inner_position", window="main")["value"] == [x, y]
    assert p.act("monitor", window="main")["value"] == [0, 0, 1920, 1080]

    seen = len(p.events)
    change_wm_state(app_env["DISPLAY"], int(wid), True, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
    state_changed_since(p, seen)
    wait_until(lambda: p.act("maximized", window="main")["value"], what="maximised")
    seen = len(p.events)
    change_wm_state(app_env["DISPLAY"], int(wid), False, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
    state_changed_since(p, seen)
    wait_until(lambda: not p.act("maximized", window="main")["value"], what="restored")


@pytest.fixture
def kelvaro(build_dir, app_env, platform, window_manager):
    """The program itself on the window manager's display, with the mock platform."""
    started = []

    def start(**env):
        run = Program(build_dir, {**app_env, "KELVARO_ORIGIN": platform.origin, **env})
        started.append(run)
        return run

    yield start
    for run in started:
        run.stop()


def rounded(env, wid):
    """Whether the window is cut to rounded corners: its corner pixels are gone."""
    kept = shaped_pixels(env["DISPLAY"], int(wid))
    return kept is not None and (0, 0) not in kept


@pytest.fixture
def panel(app_env, window_manager):
    """Puts a panel of the given height along the bottom of the 1920 x 1080 screen; the work
    area is what it leaves."""
    docks = []

    def put(height):
        docks.append(Panel(app_env["DISPLAY"], height))
        wait_until(lambda: work_area(app_env) == [0, 0, 1920, 1080 - height], what="the work area without the panel")

    yield put
    for dock in docks:
        dock.close()
    wait_until(lambda: work_area(app_env) == [0, 0, 1920, 1080], what="the whole screen as work area")


def work_area(env):
    out = run(env, "xprop", "-root", "-notype", "_NET_WORKAREA")
    return [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()][:4] if "=" in out else []


def test_main_keeps_its_rectangle_while_maximised_or_covering_its_monitor(kelvaro, app_env, panel):
    panel(40)
    run = kelvaro()
    wid = run.wait_for_window()
    display = app_env["DISPLAY"]
    wait_until(lambda: rounded(app_env, wid), what="rounded corners")

    # Filling the work area is not covering the monitor.
    xdotool(app_env, "windowsize", wid, "1920", "1040")
    xdotool(app_env, "windowmove", wid, "0", "0")
    wait_until(lambda: geometry(app_env, wid) == (0, 0, 1920, 1040), what="the window over the work area")
    wait_until(lambda: rounded(app_env, wid), what="rounded corners over the work area")
    # Maximised to the same place and size: only the state changes.
    change_wm_state(display, int(wid), True, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
    wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(app_env, wid), what="maximised")
    assert geometry(app_env, wid) == (0, 0, 1920, 1040)
    wait_until(lambda: shaped_pixels(display, int(wid)) is None, what="the plain rectangle when maximised")
    change_wm_state(display, int(wid), False, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
    wait_until(lambda: rounded(app_env, wid), what="rounded corners once restored")

    # Not maximised, but over the whole monitor, panel included: no corners either.
    xdotool(app_env, "windowsize", wid, "1920", "1080")
    wait_until(lambda: geometry(app_env, wid) == (0, 0, 1920, 1080), what="the window over the monitor")
    wait_until(lambda: shaped_pixels(display, int(wid)) is None, what="the plain rectangle over the monitor")


def badged(env, wid):
    """Whether the window's largest icon carries the unread badge: red at the middle of its
    bottom-right quarter."""
    found = icons(env, wid)
    if not found:
        return False
    (w, h), pixels = max(found.items())
    return pixels[(h * 3 // 4) * w + w * 3 // 4] == (186, 26, 26, 255)


def test_an_unread_rise_while_unfocused_asks_for_attention_until_main_has_the_focus(
        kelvaro, platform, app_env, notifications):
    folder = data_dir(app_env)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", form="path"))
    platform.set_count(1)
    run = kelvaro()
    wid = run.wait_for_window()
    # The first count badges the window and asks for nothing.
    wait_until(lambda: badged(app_env, wid), what="the badge")
    assert not urgent(app_env, wid)
    # Another window has the focus when the count rises.
    other = subprocess.Popen(["xmessage", "-title", "elsewhere", "elsewhere"], env=app_env)
    try:
        xdotool(app_env, "windowactivate", "--sync", window_id(app_env, "elsewhere"))
        platform.set_count(3)
        wait_until(lambda: urgent(app_env, wid), what="the urgency hint")
        notifications.wait_for("3 اعلان")
        xdotool(app_env, "windowactivate", "--sync", wid)
        wait_until(lambda: not urgent(app_env, wid), what="the hint to clear")
    finally:
        other.kill()
        other.wait(30)


# ---- the main window's size and place across runs ----

def state_file(env):
    return pathlib.Path(env["XDG_CONFIG_HOME"]) / "com.kelvaro.desktop" / ".window-state.json"


def saved_main(env):
    try:
        return json.loads(state_file(env).read_text()).get("main")
    except (OSError, ValueError):
        return None


def saved_geometry(env):
    entry = saved_main(env) or {}
    return tuple(entry.get(key) for key in ("x", "y", "width", "height"))


def close_main(run, wid):
    run.close_window(wid)
    assert run.wait() == 0


@pytest.mark.parametrize("panel_height, expected", [
    (300, (320, 0, 1280, 780)),   # too tall for the work area: as tall as it is
    (530, (320, 0, 1280, 560)),   # never below the minimum height
], ids=["fitted", "minimum"])
def test_the_first_size_fits_the_work_area(kelvaro, app_env, panel, panel_height, expected):
    panel(panel_height)
    run = kelvaro()
    wid = run.wait_for_window()
    wait_until(lambda: geometry(app_env, wid) == expected, what=f"the window at {expected}")
    close_main(run, wid)
    assert saved_geometry(app_env) == expected


def test_a_maximise_right_after_the_window_maps_is_remembered(kelvaro, app_env):
    run = kelvaro()
    wid = wait_until(lambda: run.windows(), timeout=60, interval=0.01, what="the main window")[0]
    change_wm_state(app_env["DISPLAY"], int(wid), True, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
    wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(app_env, wid), what="maximised")
    # Saved while the program runs: a killed run keeps it too.
    wait_until(lambda: (saved_main(app_env) or {}).get("maximized"), what="the maximised state saved")
    close_main(run, wid)
    # The size to come back to is the first one, centred on the screen.
    assert saved_main(app_env) == {"x": 320, "y": 130, "width": 1280, "height": 820, "maximized": True,
                                   "visible": True, "decorated": False, "fullscreen": False}

    second = kelvaro()
    wid = second.wait_for_window()
    wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(app_env, wid), what="maximised again")
    change_wm_state(app_env["DISPLAY"], int(wid), False, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
    wait_until(lambda: geometry(app_env, wid) == (320, 130, 1280, 820), what="the first size back")
