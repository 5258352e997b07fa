"""The real program on a Wayland compositor (Weston, headless): start-up, the second launch, the
unread badge's launcher entry and notification, and the main-agency dialog."""

import subprocess

import pytest

import atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from waiting import wait_until
from test_program_startup import program  # noqa: F401  (the fixture)
from wayland import weston  # noqa: F401  (the fixture)

SIGN_IN_TITLE = "ورود"


@pytest.fixture
def app_env(app_env, weston, accessibility):
    """Every program of this module runs on the test's Weston, and is driven through AT-SPI."""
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


def test_a_second_launch_hands_over_and_exits_zero(program, platform, app_env, build_dir, tmp_path):
    first = program(KELVARO_ORIGIN=platform.origin)
    atspi.wait_for_frame(SIGN_IN_TITLE)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    second = subprocess.run(
        [str(build_dir / "src" / "kelvaro-desktop"), "https://example.org/"],
        env={**app_env, "KELVARO_ORIGIN": platform.origin, "XDG_ACTIVATION_TOKEN": "test-token"},
        cwd=elsewhere, capture_output=True, text=True, timeout=30)
    assert second.returncode == 0, second.stderr
    # The running program goes on with its one window; the launch loaded nothing.
    assert first.proc.poll() is None
    assert list(atspi.frames()) == [SIGN_IN_TITLE]
    assert len(platform.recorded("/login/app")) == 1
