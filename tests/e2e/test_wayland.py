"""The real program on a Wayland compositor (Weston, headless): start-up, the second launch, the
unread badge's launcher entry and notification, and the main-agency dialog."""

import subprocess

import pytest

import atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from launcher_entry import launcher_entries  # noqa: F401  (the fixture)
from test_program_startup import data_dir, program  # noqa: F401  (the fixture)
from waiting import wait_until
from wayland import weston  # noqa: F401  (the fixture)

SIGN_IN_TITLE = "ورود"
DIALOG_TITLE = "بنگاه اصلی"
STAR = "تعیین بنگاه اصلی"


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

    wait_until(lambda: min(middle()) > 200, timeout=60, what="the page on the screen")


def test_a_second_launch_hands_over_and_exits_zero(program, platform, app_env, build_dir, tmp_path):
    first = program(KELVARO_ORIGIN=platform.origin)
    atspi.wait_for_frame(SIGN_IN_TITLE)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    second = subprocess.run(
        [str(build_dir / "src" / "kelvaro-desktop"), "https://example.org/"],
        env={**app_env, "KELVARO_ORIGIN": platform.origin, "XDG_ACTIVATION_TOKEN": "test-token"},
        cwd=elsewhere, capture_output=True, text=True, timeout=60)
    assert second.returncode == 0, second.stderr
    # The running program goes on with its one window; the launch loaded nothing.
    assert first.proc.poll() is None
    assert list(atspi.frames()) == [SIGN_IN_TITLE]
    assert len(platform.recorded("/login/app")) == 1


def test_a_rising_bell_count_reaches_the_dock_and_notifies(program, platform, app_env, notifications,
                                                           launcher_entries):
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", form="path"))
    platform.set_count(0)
    program(KELVARO_ORIGIN=platform.origin)
    platform.wait_for_request("/e/acme/panel")
    # The dock shows the count itself, not only that there is one.
    platform.set_count(3)
    uri, _ = launcher_entries.wait_for(count=3, count_visible=True)
    assert uri == "application://com.kelvaro.desktop.desktop"
    # A rise while the window is not focused (on this desktop it never is) asks for the user.
    platform.set_count(5)
    launcher_entries.wait_for(count=5, count_visible=True, urgent=True)
    calls = notifications.wait_for("5 اعلان", timeout=60)
    assert "کلوارو" in calls
    # Nothing unread: the dock's count goes.
    platform.set_count(0)
    launcher_entries.wait_for(count=0, count_visible=False)


@pytest.mark.core
def test_the_main_agency_dialog_opens_over_main_and_closes(program, platform, app_env):
    program(KELVARO_ORIGIN=platform.origin)
    atspi.wait_for_frame(SIGN_IN_TITLE)
    # Each time: the star of main's title bar, pressed without a main agency, opens the dialog
    # and main takes no input; closed by its cancel button or its close button, the dialog goes
    # and main takes input again. (Typing an address needs a keyboard, which this desktop lacks.)
    for way_out in ("انصراف", "بستن"):
        atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(SIGN_IN_TITLE), STAR))
        atspi.wait_for_frame(DIALOG_TITLE)
        wait_until(lambda: not atspi.takes_input(SIGN_IN_TITLE), what="main to take no input")
        atspi.press(atspi.wait_for_button(lambda: atspi.frames().get(DIALOG_TITLE), way_out))
        wait_until(lambda: DIALOG_TITLE not in atspi.frames(), what="the dialog to close")
        wait_until(lambda: atspi.takes_input(SIGN_IN_TITLE), what="main to take input again")
    assert not (data_dir(app_env) / "main-agency.txt").exists()
