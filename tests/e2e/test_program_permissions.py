"""Permission requests of the platform's pages and of other sites on the real program: no stand-in
camera, and the program's own prompt, read and answered through AT-SPI as assistive technology would."""

import pytest

import atspi
from atspi import Atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from test_program_policy import BAR, click, open_in_panel
from test_program_startup import program  # noqa: F401  (the fixture)
from waiting import wait_until

ALLOW, DENY = "اجازه", "نه"


@pytest.fixture
def app_env(app_env, accessibility):
    """The program's windows are reachable over AT-SPI."""
    return {k: v for k, v in app_env.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}


def prompt():
    """The program's permission prompt (a question over the window), or None while there is none."""
    return atspi.alert(ALLOW)


def question(window) -> str:
    """The prompt's question: its one label that names the site."""
    found = atspi.find(window, lambda node: node.get_role() == Atspi.Role.LABEL
                       and "\u2066" in (node.get_name() or ""))
    return found.get_name() if found else ""


def answer(choice):
    window = wait_until(prompt, timeout=60, what="the permission prompt")
    text = question(window)
    atspi.press(atspi.button(window, choice))
    wait_until(lambda: prompt() is None, what="the prompt to close")
    return text


def test_pages_get_no_stand_in_camera_whatever_the_environment_says(program, platform, app_env):
    # Stand-in devices are for the framework's tests alone (the probe's tests of the camera and its
    # prompt): the program offers none, so on a machine without a camera the engine refuses the
    # platform's own page before anyone is asked. Which pages may have the camera is decided by
    # the program's permission rule (its unit tests).
    run, window = open_in_panel(program, platform, app_env, "/camera",
                                KELVARO_FAKE_CAPTURE_DEVICES="1")
    click(app_env, window, 300, BAR + 150)
    notes = wait_until(lambda: [n for n in platform.notes() if "camera" in n], what="the camera's answer")
    assert notes[0]["camera"] != "granted"
    assert prompt() is None


def test_a_page_notification_the_user_allows_reaches_the_desktop(program, platform, app_env,
                                                                notifications):
    run, window = open_in_panel(program, platform, app_env, "/notify")
    click(app_env, window, 300, BAR + 150)
    text = answer(ALLOW)
    assert text == f"\u200f\u2066http://localhost:{platform.port}\u2069 می\u200cخواهد برای شما اعلان بفرستد."
    wait_until(lambda: {"permission": "granted"} in platform.notes(), what="the page to be allowed")
    calls = notifications.wait_for("پیام تازه")
    assert "یک پیام از سامانه" in calls
    assert "'Kelvaro'" in calls or '"Kelvaro"' in calls  # the program's name as the application's
