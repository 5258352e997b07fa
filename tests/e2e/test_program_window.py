"""The program's windows on displays of their own: sizes and places fitted to a screen with no
window manager to correct them, and on a compositing desktop, corners blended into what lies
below, a shadow around the window and a margin that clicks pass through."""
import json
import os
import subprocess

import pytest

from test_desktop_window import cardinals, change_wm_state, drag, saved_geometry, state_file
from test_program_startup import Program
import atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from waiting import wait_until
from wayland import DESKTOP_RGB, Screenshot, weston  # noqa: F401  (the fixture)
from x11 import (Xvfb, compositing, double_click, geometry, input_region_holds, paint_desktop, shaped_pixels,
                 start_window_manager)

SIGN_IN_TITLE = "ورود"
DIALOG_TITLE = "بنگاه اصلی"
STAR = "تعیین بنگاه اصلی"
DESKTOP = (0xb4, 0xc8, 0xbc)
BAR = (0x04, 0x25, 0x4c)          # the title bar at its ends, and the dialog's header
SURFACE = (0xf8, 0xf9, 0xff)      # the dialog's own background
MARGIN = 16                       # around a composited window in its normal state


class Desktop:
    """A display of its own in one colour with a window manager (openbox, or Xfce's xfwm4 with
    its own compositor), and for openbox a compositing manager if asked."""

    def __init__(self, folder, width, height, composite, wm="openbox"):
        self.screen = Xvfb(width, height)
        self.name = self.screen.name
        paint_desktop(self.name, DESKTOP)
        env = dict(os.environ, DISPLAY=self.name, HOME=str(folder), XDG_CONFIG_HOME=str(folder / "config"),
                   XDG_CACHE_HOME=str(folder / "cache"), XDG_DATA_HOME=str(folder / "data"))
        command = {"openbox": ["openbox", "--sm-disable"],
                   "xfwm4": ["xfwm4", f"--compositor={'on' if composite else 'off'}", "--vblank=off",
                             "--sm-client-disable"]}[wm]
        self.helpers = [start_window_manager(command, env)]
        self.compositor = None
        if composite and wm == "openbox":
            self.start_compositing()
        elif composite:
            wait_until(lambda: compositing(self.name), timeout=60, what=f"{wm} to composite the screen")

    def start_compositing(self):
        self.compositor = subprocess.Popen(["xcompmgr"], env=dict(os.environ, DISPLAY=self.name),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: compositing(self.name), timeout=60, what="xcompmgr to composite the screen")

    def stop_compositing(self):
        self.compositor.kill()
        self.compositor.wait(30)
        self.compositor = None
        wait_until(lambda: not compositing(self.name), timeout=60, what="the screen no longer composited")

    def env(self, base):
        return dict(base, DISPLAY=self.name)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", str(path)], env=dict(os.environ, DISPLAY=self.name),
                       check=True)
        return Screenshot(path)

    def close(self):
        # Programs may still run on the display: nothing here waits for them to let go.
        if self.compositor is not None:
            self.stop_compositing()
        for helper in reversed(self.helpers):
            helper.kill()
            helper.wait(30)
        self.screen.close()


@pytest.fixture
def composited(tmp_path):
    desktop = Desktop(tmp_path / "desktop", 1600, 1000, composite=True)
    yield desktop
    desktop.close()


@pytest.fixture
def kelvaro(build_dir, app_env, platform):
    started = []

    def start(display=None, **extra):
        env = {**app_env, "KELVARO_ORIGIN": platform.origin, **extra}
        if display is not None:
            env["DISPLAY"] = display.name
        run = Program(build_dir, env)
        started.append(run)
        return run

    yield start
    for run in started:
        run.stop()


@pytest.fixture
def small_screen():
    """A 1280 x 800 screen: shorter than the main window's first size."""
    screen = Xvfb(1280, 800)
    yield screen
    screen.close()


def test_the_first_size_fits_a_screen_too_small_for_it(kelvaro, small_screen, app_env):
    run = kelvaro(small_screen)
    wid = run.wait_for_window()
    env = dict(app_env, DISPLAY=small_screen.name)
    assert geometry(env, wid) == (0, 0, 1280, 800)


@pytest.mark.parametrize("stored, expected", [
    ((0, 0, 32767, 32767), (0, 0, 1920, 1080)),
    ((1500, 600, 800, 600), (1120, 480, 800, 600)),   # moved back onto the screen
    ((100, 100, 300, 200), (100, 100, 380, 560)),     # grown to the minimum
], ids=["huge", "past-the-edge", "below-minimum"])
def test_a_restored_size_and_place_fit_the_screen(kelvaro, app_env, stored, expected):
    state_file(app_env).parent.mkdir(parents=True, exist_ok=True)
    state_file(app_env).write_text(json.dumps({"main": dict(zip(("x", "y", "width", "height"), stored),
                                                            maximized=False, visible=True, decorated=False,
                                                            fullscreen=False)}))
    run = kelvaro()
    wid = run.wait_for_window()
    wait_until(lambda: geometry(app_env, wid) == expected, what=f"the window at {expected}")
    run.close_window(wid)
    assert run.wait() == 0
    assert saved_geometry(app_env) == expected


# ---- on a compositing desktop ----

def contents_of(env, wid):
    """The window's contents on the screen: its X11 rectangle less the margin it says it has."""
    x, y, w, h = geometry(env, wid)
    left, right, top, bottom = cardinals(env, wid, "_GTK_FRAME_EXTENTS") or [0, 0, 0, 0]
    return x + left, y + top, w - left - right, h - top - bottom


def near(colour, other, tolerance=4):
    return all(abs(c - o) <= tolerance for c, o in zip(colour, other))


def darker(colour, than):
    return all(c <= t for c, t in zip(colour, than)) and sum(than) - sum(colour) >= 15


def blended(colour, inside, outside):
    """Strictly between the two colours in every channel where they differ much."""
    return all(min(i, o) + 4 < c < max(i, o) - 4 for c, i, o in zip(colour, inside, outside) if abs(i - o) > 40)


def main_on_screen(run, desktop, env, tmp_path):
    """Main's window, its contents' rectangle and a screenshot, once its bar and page show."""
    wid = run.wait_for_window()
    wait_until(lambda: run.windows(SIGN_IN_TITLE) == [wid], what="the sign-in page")
    x, y, w, h = contents_of(env, wid)

    def shown():
        shot = desktop.screenshot(tmp_path / "main.png")
        return near(shot.rgb(x + 12, y + 12), BAR) and min(shot.rgb(x + w // 2, y + h // 2)) > 200 and shot

    return wid, (x, y, w, h), wait_until(shown, what="the title bar and the page on the screen")


def test_a_composited_main_window_has_smooth_corners_a_shadow_and_a_margin_clicks_pass(
        kelvaro, composited, app_env, tmp_path):
    env = composited.env(app_env)
    wid, (x, y, w, h), shot = main_on_screen(kelvaro(composited), composited, env, tmp_path)
    assert cardinals(env, wid, "_GTK_FRAME_EXTENTS") == [MARGIN] * 4
    assert (w, h) == (1280, 820)

    # The corner pixel is the desktop under the shadow; towards the inside the curve blends into
    # the bar, then the bar.
    corner = shot.rgb(x, y)
    assert darker(corner, DESKTOP), corner
    diagonal = [shot.rgb(x + k, y + k) for k in range(8)]
    assert any(blended(pixel, BAR, corner) for pixel in diagonal), diagonal
    # The shadow darkens the desktop just below and beside the window, and is gone further out.
    assert darker(shot.rgb(x + w // 2, y + h + 3), DESKTOP)
    assert darker(shot.rgb(x + w + 3, y + h // 2), DESKTOP)
    assert shot.rgb(x + w // 2, y + h + MARGIN + 10) == DESKTOP
    # Clicks on the margin and the cut corners reach what lies below; the window takes the rest.
    held = input_region_holds(composited.name, int(wid), [(2, 2), (MARGIN, MARGIN), (MARGIN + 12, MARGIN + 12),
                                                          (MARGIN + w // 2, MARGIN + h // 2)])
    assert held == {(MARGIN + 12, MARGIN + 12), (MARGIN + w // 2, MARGIN + h // 2)}

    # Maximised: neither margin nor rounded corners.
    change_wm_state(env["DISPLAY"], int(wid), True, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
    wait_until(lambda: cardinals(env, wid, "_GTK_FRAME_EXTENTS") == [0] * 4, what="the margin to go")
    wait_until(lambda: geometry(env, wid) == (0, 0, 1600, 1000), what="the window over the screen")
    wait_until(lambda: near(composited.screenshot(tmp_path / "max.png").rgb(0, 0), BAR), what="a square corner")


def test_the_composited_dialog_has_smooth_corners_and_its_shadow_falls_on_main(
        kelvaro, composited, app_env, tmp_path):
    run = kelvaro(composited)
    env = composited.env(app_env)
    wid, _, before = main_on_screen(run, composited, env, tmp_path)
    # The star, at the bar's left end, opens the dialog.
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(MARGIN + 22), str(MARGIN + 20), "click", "1"],
                   env=env, check=True)
    dialog = wait_until(lambda: run.windows(DIALOG_TITLE), what="the dialog")[0]
    assert cardinals(env, dialog, "_GTK_FRAME_EXTENTS") == [MARGIN] * 4
    dx, dy, dw, dh = contents_of(env, dialog)
    assert (dw, dh) == (420, 360)
    # Its outline is in place once clicks on its cut corner pass through; the screen shows it once
    # a frame is drawn with the header and the corner cut.
    inside = (MARGIN + 12, MARGIN + 12)
    wait_until(lambda: input_region_holds(composited.name, int(dialog), [(MARGIN, MARGIN), inside]) == {inside},
               what="the dialog's outline")
    shot = wait_until(lambda: (s := composited.screenshot(tmp_path / "dialog.png")) and near(s.rgb(dx + 12, dy + 12), BAR)
                      and not near(s.rgb(dx, dy), BAR, 40) and s, what="the dialog's header and cut corner on the screen")

    # Its corners show main below, shadowed, and blend into the dialog along the curve.
    top_left, bottom_left = shot.rgb(dx, dy), shot.rgb(dx, dy + dh - 1)
    assert not near(top_left, BAR, 40) and darker(top_left, before.rgb(dx, dy)), top_left
    assert not near(bottom_left, SURFACE, 8) and darker(bottom_left, before.rgb(dx, dy + dh - 1)), bottom_left
    assert any(blended(shot.rgb(dx + k, dy + k), BAR, top_left) for k in range(8))
    # Its shadow falls on main below it.
    assert darker(shot.rgb(dx + dw // 2, dy + dh + 3), before.rgb(dx + dw // 2, dy + dh + 3))


# ---- on Xfce's window manager, compositing ----

@pytest.fixture
def xfwm4(tmp_path):
    desktop = Desktop(tmp_path / "desktop", 1600, 1000, composite=True, wm="xfwm4")
    yield desktop
    desktop.close()


def laid_out_edge_to_edge(shot, width, height):
    """The bar reaches both sides of the screen and the page lies right below it, down to the
    screen's bottom-right corner: no dark band under the bar, nothing cut off."""
    return (near(shot.rgb(2, 20), BAR) and near(shot.rgb(width - 3, 20), BAR) and
            min(shot.rgb(width // 2, 44)) > 200 and min(shot.rgb(width - 3, height - 3)) > 200)


def test_on_xfwm4_a_maximised_window_is_laid_out_edge_to_edge_and_back(kelvaro, xfwm4, app_env, tmp_path):
    env = xfwm4.env(app_env)
    wid, (x, y, w, h), _ = main_on_screen(kelvaro(xfwm4), xfwm4, env, tmp_path)
    # A double click on the bar, away from its buttons, maximises the window.
    double_click(xfwm4.name, x + w // 2, y + 20)
    wait_until(lambda: geometry(env, wid) == (0, 0, 1600, 1000), timeout=60, what="the window over the screen")
    wait_until(lambda: laid_out_edge_to_edge(xfwm4.screenshot(tmp_path / "max.png"), 1600, 1000), timeout=60,
               what="the bar and the page edge to edge")
    double_click(xfwm4.name, 800, 20)
    wait_until(lambda: contents_of(env, wid) == (x, y, w, h), timeout=60, what="the window's own size back")


def test_on_xfwm4_a_window_tiled_to_half_the_screen_has_square_corners_and_no_shadow(
        kelvaro, xfwm4, app_env, tmp_path):
    env = xfwm4.env(app_env)
    wid, (x, y, w, h), _ = main_on_screen(kelvaro(xfwm4), xfwm4, env, tmp_path)
    # The desktop's shortcut puts the window on the left half of the screen.
    subprocess.run(["xdotool", "key", "super+KP_Left"], env=env, check=True)
    wait_until(lambda: contents_of(env, wid) == (0, 0, 800, 1000), timeout=60, what="the window on the left half")
    def square(shot):
        return (near(shot.rgb(0, 0), BAR) and near(shot.rgb(799, 0), BAR) and
                min(shot.rgb(0, 999)) > 200 and min(shot.rgb(799, 999)) > 200 and
                shot.rgb(803, 500) == DESKTOP and shot.rgb(803, 996) == DESKTOP)
    wait_until(lambda: square(xfwm4.screenshot(tmp_path / "tiled.png")), timeout=60,
               what="square corners and no shadow beside the window")


# ---- at scale 2 ----

@pytest.fixture
def large_screen(tmp_path):
    """A 3840 x 2160 screen with openbox and nothing compositing."""
    desktop = Desktop(tmp_path / "desktop", 3840, 2160, composite=False)
    yield desktop
    desktop.close()


def test_at_scale_two_the_bar_corners_and_ring_are_twice_as_large_in_device_pixels(
        kelvaro, large_screen, app_env, tmp_path):
    run = kelvaro(large_screen, GDK_SCALE="2")
    env = large_screen.env(app_env)
    wid = run.wait_for_window()
    wait_until(lambda: run.windows(SIGN_IN_TITLE) == [wid], what="the sign-in page")
    x, y, w, h = geometry(env, wid)
    assert (x, y, w, h) == (640, 260, 2560, 1640)  # 1280 x 820 centred, in device pixels

    # The bar: 80 device pixels of its colours, then the page.
    column = x + w // 4
    def bar_height():
        shot = large_screen.screenshot(tmp_path / "scale2.png")
        return next((row for row in range(h) if sum(shot.rgb(column, y + row)) > 400), None)
    wait_until(lambda: bar_height() == 80, what="a bar 80 device pixels high")

    # The corners are cut by an ellipse of 40 device pixels: the top row starts 12 pixels in.
    kept = shaped_pixels(env["DISPLAY"], int(wid), [(0, 0), (11, 0), (12, 0), (0, 11), (0, 12), (w // 2, 0)])
    assert kept == {(12, 0), (0, 12), (w // 2, 0)}

    # The ring along the edges is 10 device pixels wide: a press 8 pixels inside the right edge
    # resizes the window.
    drag(env, (x + w - 8, y + h // 2), (100, 0), arrived=lambda: geometry(env, wid)[2] == w + 100,
         what="the window to widen")


# ---- on Wayland ----

@pytest.fixture
def on_weston(build_dir, app_env, platform, weston, accessibility):
    """Starts the program on the test's Weston, to be driven through AT-SPI."""
    started = []

    def start():
        run = Program(build_dir, {**weston.client_env(app_env), "KELVARO_ORIGIN": platform.origin})
        started.append(run)
        return run

    yield start
    for run in started:
        run.stop()


def top_left_of(shot, colour, width, below=0):
    """The top-left corner of the first area of `colour` and about that width (a page's border may
    take a pixel each side) met scanning down from row `below`, where a window's contents begin:
    the top row it starts on, and its edges a little further down (below a rounded corner, above a
    title bar's buttons)."""
    for y in range(below, shot.height, 2):
        for hit in (x for x in range(0, shot.width, 4) if near(shot.rgb(x, y), colour)):
            top = y - 1 if near(shot.rgb(hit, y - 1), colour, 8) else y
            left, right, row = hit, hit, top + 34
            while left > 0 and near(shot.rgb(left - 1, row), shot.rgb(left, row), 6):
                left -= 1
            while right + 1 < shot.width and near(shot.rgb(right + 1, row), shot.rgb(right, row), 6):
                right += 1
            if abs(right + 1 - left - width) <= 2:
                return left, top
    return None


def test_on_wayland_corners_show_the_desktop_and_the_shadow_darkens_it(weston, on_weston, tmp_path):
    on_weston()
    atspi.wait_for_frame(SIGN_IN_TITLE)
    # Screenshots are slow on a busy machine: each is taken once the bar and the page are there.
    atspi.wait_for_button(lambda: atspi.frames().get(SIGN_IN_TITLE), "بستن")

    def shown(name, width, below, painted):
        """A screenshot and the top-left corner of a window of that width below row `below`, once
        `painted(shot, corner)` says the pages have come."""
        shot = weston.screenshot(tmp_path / name)
        found = top_left_of(shot, BAR, width, below)
        return found and painted(shot, *found) and (shot, found)

    light = lambda shot, x, y: min(shot.rgb(x, y)) > 200  # noqa: E731
    shot, (x, y) = wait_until(lambda: shown("main.png", 1280, 0, lambda s, x, y: light(s, x + 1000, y + 600)),
                              timeout=120, what="main on the screen")
    corner = shot.rgb(x, y)
    assert not near(corner, BAR, 40) and darker(corner, DESKTOP_RGB), corner
    assert any(blended(shot.rgb(x + k, y + k), BAR, corner) for k in range(8))
    assert darker(shot.rgb(x - 3, y + 200), DESKTOP_RGB)
    far = (x - MARGIN - 10, y + 200) if x > MARGIN + 10 else (x + 1280 + MARGIN + 10, y + 200)
    assert shot.rgb(*far) == DESKTOP_RGB

    # The dialog, over main's page: its corners show main's page, never the dialog itself.
    atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(SIGN_IN_TITLE), STAR))
    atspi.wait_for_button(lambda: atspi.frames().get(DIALOG_TITLE), "انصراف")
    def painted(shot, dx, dy):  # the dialog's body, and main's page beside it
        return near(shot.rgb(dx + 40, dy + 265), SURFACE) and light(shot, dx + 440, dy) and light(shot, dx + 440, dy + 359)
    shot, (dx, dy) = wait_until(lambda: shown("dialog.png", 420, y + 41, painted), timeout=120,
                                what="the dialog on the screen")
    # (dx, dy) may lie a pixel inside the page's border: the corners' cut reaches further.
    top_left, bottom_left = shot.rgb(dx, dy), shot.rgb(dx, dy + 358)
    assert not near(top_left, BAR, 40), top_left
    assert not near(bottom_left, SURFACE, 8), bottom_left
    assert any(blended(shot.rgb(dx + k, dy + k), BAR, top_left) for k in range(8))


def test_on_wayland_the_size_and_the_maximised_state_come_back_and_the_place_is_left_alone(
        weston, on_weston, app_env, tmp_path):
    stored = {"x": 100, "y": 100, "width": 900, "height": 700, "maximized": False, "visible": True,
              "decorated": False, "fullscreen": False}
    state_file(app_env).parent.mkdir(parents=True, exist_ok=True)
    state_file(app_env).write_text(json.dumps({"main": stored}))
    run = on_weston()
    atspi.wait_for_frame(SIGN_IN_TITLE)

    wait_until(lambda: top_left_of(weston.screenshot(tmp_path / "main.png"), BAR, 900), timeout=60,
               what="main 900 pixels wide")
    atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(SIGN_IN_TITLE), "بزرگ کردن"))
    wait_until(lambda: json.loads(state_file(app_env).read_text())["main"]["maximized"], what="maximised, saved")
    atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(SIGN_IN_TITLE), "بستن"))
    assert run.wait() == 0
    # The place a session on X11 saved is kept for the next one; the size is the normal one.
    assert json.loads(state_file(app_env).read_text())["main"] == dict(stored, maximized=True)
    complaints = [line for line in run.proc.stderr.read().splitlines()
                  if "Gtk-WARNING" in line or "Gdk-WARNING" in line or "position" in line]
    assert complaints == []

    on_weston()
    atspi.wait_for_frame(SIGN_IN_TITLE)
    wait_until(lambda: top_left_of(weston.screenshot(tmp_path / "again.png"), BAR, weston.width) == (0, 0),
               timeout=60, what="main maximised again")


@pytest.fixture
def plain(tmp_path):
    """A 1600 x 1000 desktop with openbox and nothing compositing yet."""
    desktop = Desktop(tmp_path / "desktop", 1600, 1000, composite=False)
    yield desktop
    desktop.close()


def test_compositing_that_starts_and_stops_keeps_the_contents_in_place(kelvaro, plain, app_env, tmp_path):
    env = plain.env(app_env)
    wid, contents, _ = main_on_screen(kelvaro(plain), plain, env, tmp_path)
    assert cardinals(env, wid, "_GTK_FRAME_EXTENTS") in ([], [0] * 4)
    assert (0, 0) not in shaped_pixels(env["DISPLAY"], int(wid))  # cut by the X11 shape

    plain.start_compositing()
    wait_until(lambda: cardinals(env, wid, "_GTK_FRAME_EXTENTS") == [MARGIN] * 4, what="the margin")
    wait_until(lambda: contents_of(env, wid) == contents, what="the contents where they were")
    wait_until(lambda: shaped_pixels(env["DISPLAY"], int(wid)) is None, what="the X11 shape gone: corners blended")
    x, y, w, h = contents
    shot = wait_until(lambda: (s := plain.screenshot(tmp_path / "composited.png")) and
                      darker(s.rgb(x + w // 2, y + h + 3), DESKTOP) and s, what="the shadow")
    assert darker(shot.rgb(x, y), DESKTOP)

    plain.stop_compositing()
    wait_until(lambda: cardinals(env, wid, "_GTK_FRAME_EXTENTS") == [0] * 4, what="no margin")
    wait_until(lambda: contents_of(env, wid) == contents, what="the contents where they were")
    wait_until(lambda: (kept := shaped_pixels(env["DISPLAY"], int(wid))) and (0, 0) not in kept,
               what="the X11 shape again")
