"""The real program on a Wayland compositor (Weston, headless): start-up, the second launch, the
unread badge's launcher entry and notification, and the main-agency dialog."""

import pytest

import atspi
from waiting import wait_until
from test_program_startup import program  # noqa: F401  (the fixture)
from wayland import weston  # noqa: F401  (the fixture)

SIGN_IN_TITLE = "ورود"


@pytest.fixture
def app_env(app_env, weston):
    """Every program of this module runs on the test's Weston."""
    return weston.client_env(app_env)


def test_the_first_start_opens_main_on_the_platforms_page(program, platform, weston, tmp_path):
    run = program(KELVARO_ORIGIN=platform.origin)
    platform.wait_for_request("/login/app")
    # The window takes the page's title, so the page is the platform's.
    atspi.wait_for_frame(SIGN_IN_TITLE)
    assert run.proc.poll() is None
    # The window is on the output: the middle of the screen comes to show the light page, neither
    # the desktop nor the window's dark background under a page not yet painted.
    def middle():
        shot = weston.screenshot(tmp_path / "main.png")
        assert (shot.width, shot.height) == (weston.width, weston.height)
        return shot.rgb(weston.width // 2, weston.height // 2)

    wait_until(lambda: min(middle()) > 200, timeout=30, what="the page on the screen")
