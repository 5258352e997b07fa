"""The real program on the Wayland desktops people use besides Weston, one test for each thing a
desktop does its own way: GNOME's compositor (mutter, nested in an X display of its own) and sway
(headless, tiling). Neither has input devices here: windows are driven through AT-SPI."""

import pytest

import atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from test_program_startup import Program
from test_program_window import BAR, SURFACE, near, top_left_of
from waiting import wait_until
from wayland import NestedMutter, Sway

SIGN_IN_TITLE = "ورود"
DIALOG_TITLE = "بنگاه اصلی"
STAR = "تعیین بنگاه اصلی"
MAXIMIZE = "بزرگ کردن"
RESTORE = "برگرداندن اندازه"


@pytest.fixture
def on_desktop(build_dir, app_env, platform, accessibility):
    """Starts a compositor for the test, then the program on it."""
    started = []

    def start(compositor):
        started.append(compositor)
        run = Program(build_dir, {**compositor.client_env(app_env), "KELVARO_ORIGIN": platform.origin})
        started.append(run)
        atspi.wait_for_frame(SIGN_IN_TITLE, timeout=60)
        return run

    yield start
    for thing in reversed(started):
        thing.stop()


def main_button(name):
    return atspi.button(atspi.frames().get(SIGN_IN_TITLE), name)


def light(shot, x, y):
    return min(shot.rgb(x, y)) > 200


def window_at(compositor, path, width, below=0, painted=lambda shot, x, y: True):
    """A screenshot and the top-left corner of the window of that width whose bar starts below row
    `below`, once `painted` says what should show there has been drawn."""
    shot = compositor.screenshot(path)
    found = top_left_of(shot, BAR, width, below)
    return found and painted(shot, *found) and (shot, found)


# ---- GNOME's compositor ----

def test_on_gnomes_compositor_the_dialog_is_centred_over_main_and_main_maximises_and_restores(
        on_desktop, tmp_path):
    mutter = NestedMutter(tmp_path / "mutter")
    on_desktop(mutter)
    _, (x, y) = wait_until(lambda: window_at(mutter, tmp_path / "main.png", 1280,
                                             painted=lambda s, x, y: light(s, x + 1000, y + 600)),
                           timeout=60, what="main on the screen")

    atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(SIGN_IN_TITLE), STAR))
    atspi.wait_for_frame(DIALOG_TITLE)
    _, (dx, dy) = wait_until(lambda: window_at(mutter, tmp_path / "dialog.png", 420, 0,
                                               lambda s, dx, dy: near(s.rgb(dx + 40, dy + 265), SURFACE)),
                             timeout=60, what="the dialog on the screen")
    # Across, its middle is main's; down, it lies within main, as this desktop sets a modal dialog.
    assert abs((dx + 210) - (x + 640)) <= 2, (dx, x)
    assert y < dy and dy + 360 < y + 820, (dy, y)
    atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(DIALOG_TITLE), "انصراف"))
    wait_until(lambda: atspi.takes_input(SIGN_IN_TITLE), timeout=60, what="main to take input again")

    atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(SIGN_IN_TITLE), MAXIMIZE))
    wait_until(lambda: window_at(mutter, tmp_path / "max.png", mutter.width,
                                 painted=lambda s, x, y: (x, y) == (0, 0) and light(s, mutter.width - 3, mutter.height - 3)),
               timeout=60, what="main over the whole screen")
    atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(SIGN_IN_TITLE), RESTORE))
    wait_until(lambda: window_at(mutter, tmp_path / "restored.png", 1280), timeout=60, what="main at its size again")


# ---- sway ----

def test_on_sway_a_tiled_window_is_not_maximised(on_desktop, tmp_path):
    sway = Sway(tmp_path / "sway")
    on_desktop(sway)
    # sway tiles the one window over the whole output: square corners, and the bar offers to
    # maximise it, never to give back a size it never had.
    wait_until(lambda: window_at(sway, tmp_path / "tiled.png", sway.width,
                                 painted=lambda s, x, y: (x, y) == (0, 0) and light(s, 800, 500)),
               timeout=60, what="main over the output")
    wait_until(lambda: main_button(MAXIMIZE) and not main_button(RESTORE), timeout=60,
               what="the bar's button to offer maximising")


def test_on_sway_at_scale_one_and_a_half_a_window_filling_its_output_has_square_corners(on_desktop, tmp_path):
    # At scale 1.5 the output is 1067 x 667 logical pixels, less than the first size: the window
    # is fitted to the whole output, floating, neither maximised nor tiled.
    sway = Sway(tmp_path / "sway", scale=1.5, extra_config="for_window [app_id=.*] floating enable\n")
    on_desktop(sway)
    shot = wait_until(lambda: (s := sway.screenshot(tmp_path / "output.png")) and light(s, 800, 500)
                      and light(s, 10, s.height - 10) and s, timeout=60, what="main's page over the output")
    wait_until(lambda: (s := sway.screenshot(tmp_path / "corners.png")) and near(s.rgb(0, 0), BAR)
               and near(s.rgb(s.width - 2, 0), BAR) and light(s, 0, s.height - 2), timeout=60,
               what=f"square corners over the output; the top-left corner was {shot.rgb(0, 0)}")
