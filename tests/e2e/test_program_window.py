"""The program's windows on displays of their own, without a window manager to correct them:
sizes and places fitted to the screen."""
import json
import pathlib

import pytest

from test_desktop_window import geometry, saved_geometry, state_file
from test_program_startup import Program
from waiting import wait_until
from x11 import Xvfb


@pytest.fixture
def kelvaro(build_dir, app_env, platform):
    started = []

    def start(display=None):
        env = {**app_env, "KELVARO_ORIGIN": platform.origin}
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
