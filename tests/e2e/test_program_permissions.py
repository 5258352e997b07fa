"""Permission requests of the platform's pages and of other sites on the real program: the camera
rule and the program's own prompt, read and answered through AT-SPI as assistive technology would."""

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


def test_the_camera_is_granted_to_the_platform_without_asking_and_asked_for_elsewhere(
        program, platform, app_env):
    run, window = open_in_panel(program, platform, app_env, "/camera",
                                KELVARO_FAKE_CAPTURE_DEVICES="1")
    own = f"localhost:{platform.port}"
    click(app_env, window, 300, BAR + 150)
    wait_until(lambda: {"camera": "granted", "host": own} in platform.notes(), what="the camera")
    assert prompt() is None
    # The same page on another site: the user is asked, and refuses.
    click(app_env, window, 300, BAR + 300)
    foreign = f"127.0.0.1:{platform.port}"
    wait_until(lambda: any(r["href"].startswith(f"http://{foreign}/") for r in platform.shell_reports()),
               what="the foreign page")
    click(app_env, window, 300, BAR + 150)
    text = answer(DENY)
    assert f"\u2066http://{foreign}\u2069" in text and "دوربین" in text
    wait_until(lambda: {"camera": "NotAllowedError", "host": foreign} in platform.notes(),
               what="the refusal")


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


def test_a_frame_the_platform_lets_use_the_camera_gets_it_and_another_cannot_ask(
        program, platform, app_env):
    # The engine does not say which frame asks, so the platform page's rule covers the frame it
    # delegates the camera to; a frame without the delegation is refused by the engine itself.
    foreign = f"http://127.0.0.1:{platform.port}/camera"
    platform.serve_page("/e/acme/panel/delegates", (
        '<!doctype html><body style="margin:0">'
        f'<iframe allow="camera" src="{foreign}" style="position:fixed;top:0;left:0;width:100%;height:220px;border:0"></iframe>'
        f'<iframe src="{foreign}" style="position:fixed;top:300px;left:0;width:100%;height:220px;border:0"></iframe>'
        "</body>"))
    run, window = open_in_panel(program, platform, app_env, "/delegates",
                                KELVARO_FAKE_CAPTURE_DEVICES="1")
    host = f"127.0.0.1:{platform.port}"
    wait_until(lambda: len(platform.shell_reports()) >= 2, what="both frames")
    click(app_env, window, 300, BAR + 150)
    wait_until(lambda: {"camera": "granted", "host": host} in platform.notes(), what="the camera")
    click(app_env, window, 300, BAR + 450)
    wait_until(lambda: {"camera": "NotAllowedError", "host": host} in platform.notes(),
               what="the refusal")
    assert prompt() is None
