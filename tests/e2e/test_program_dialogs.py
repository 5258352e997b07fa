"""The dialogs pages ask the engine for, on the real program: the program's own, in Persian, read
and answered through AT-SPI as assistive technology would."""

import pytest

import atspi
from atspi import Atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from mock_platform import NOTE, band
from test_program_permissions import app_env  # noqa: F401  (the fixture: windows reachable over AT-SPI)
from test_program_policy import BAR, click
from test_program_startup import program  # noqa: F401  (the fixture)
from waiting import wait_until


OK, CANCEL, SIGN_IN = "تأیید", "انصراف", "ورود"


def texts(window) -> list[str]:
    """The names of the dialog's labels, in order."""
    found = []

    def collect(node, depth=0):
        if node is None or depth > 20:
            return
        if node.get_role() == Atspi.Role.LABEL:
            found.append(node.get_name())
        for i in range(node.get_child_count()):
            collect(node.get_child_at_index(i), depth + 1)

    collect(window)
    return found


def entry(window, name=None):
    return atspi.find(window, lambda node: node.get_role() in (Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT)
                      and (name is None or node.get_name() == name))


def answer(button_name: str, choice: str, *, typed: dict | None = None) -> list[str]:
    """Waits for the dialog, types into its fields (by field name, None for its one field),
    presses the choice and waits for the dialog to go; answers the dialog's texts."""
    window = wait_until(lambda: atspi.alert(button_name), timeout=30, what=f"a dialog with {button_name!r}")
    shown = texts(window)
    for name, value in (typed or {}).items():
        field = entry(window, name)
        assert field is not None, f"no field {name!r}"
        assert Atspi.EditableText.set_text_contents(field, value)
    atspi.press(atspi.button(window, choice))
    wait_until(lambda: atspi.alert(button_name) is None, what="the dialog to close")
    return shown


def page_with_buttons(platform, *scripts: str) -> None:
    """The page the program opens on: buttons across it (the first 100 px below the title bar, the
    next 250 px ...), each running its script when clicked."""
    buttons = "".join(f'<button onclick="{script}" style="{band(100 + 150 * i)}">{i}</button>'
                      for i, script in enumerate(scripts))
    platform.serve_page("/login/app", f"<!doctype html><title>دکمه</title>{buttons}"
                                      f"<script>{NOTE}fetch('/__mock/shell', {{method: 'POST', body: '{{}}'}});</script>")


def start(program, platform, app_env):
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    platform.wait_for_request("/__mock/shell")
    return window


@pytest.mark.core
def test_a_persian_confirm_and_prompt_answer_the_page(program, platform, app_env):
    page_with_buttons(platform, "note({confirmed: confirm('این قرارداد حذف شود؟')})",
                      "note({typed: prompt('مبلغ اجاره؟', 'ده میلیون')})")
    window = start(program, platform, app_env)
    site = f"\u200f\u2066http://localhost:{platform.port}\u2069 می\u200cگوید:"

    click(app_env, window, 300, BAR + 150)
    assert answer(OK, OK) == [site, "این قرارداد حذف شود؟"]
    click(app_env, window, 300, BAR + 300)
    assert answer(OK, OK, typed={None: "دوازده میلیون"}) == [site, "مبلغ اجاره؟"]
    wait_until(lambda: platform.notes() == [{"confirmed": True}, {"typed": "دوازده میلیون"}], what="the answers")

    click(app_env, window, 300, BAR + 150)
    answer(OK, CANCEL)
    click(app_env, window, 300, BAR + 300)
    answer(OK, CANCEL)
    wait_until(lambda: platform.notes()[2:] == [{"confirmed": False}, {"typed": None}], what="the refusals")


def test_the_http_sign_in_asks_for_a_name_and_password_and_offers_to_remember_nothing(
        program, platform, app_env):
    platform.require_sign_in("/private", "agent", "راز۱۲۳")
    platform.serve_page("/private", "<!doctype html><title>خصوصی</title>"
                                    "<script>fetch('/__mock/note', {method: 'POST', body: '\"in\"'})</script>")
    platform.serve_page("/login/app", f'<!doctype html><title>ورود</title><a href="/private" '
                                      f'style="{band(100)}">private</a>'
                                      "<script>fetch('/__mock/shell', {method: 'POST', body: '{}'})</script>")
    window = start(program, platform, app_env)
    click(app_env, window, 300, BAR + 150)

    box = wait_until(lambda: atspi.alert(SIGN_IN), timeout=30, what="the sign-in dialog")
    assert atspi.find(box, lambda node: node.get_role() in (Atspi.Role.CHECK_BOX, Atspi.Role.TOGGLE_BUTTON)) is None
    shown = answer(SIGN_IN, SIGN_IN, typed={"نام کاربری": "agent", "گذرواژه": "راز۱۲۳"})
    assert f"\u200f\u2066http://localhost:{platform.port}\u2069 نام کاربری و گذرواژه می\u200cخواهد." in shown
    wait_until(lambda: "in" in platform.notes(), what="the private page")


def test_leaving_a_page_with_unsaved_changes_asks_first(program, platform, app_env):
    platform.serve_page("/elsewhere", "<!doctype html><title>جای دیگر</title>")
    platform.serve_page("/login/app", f'<!doctype html><title>فرم</title><a href="/elsewhere" '
                                      f'style="{band(100)}">elsewhere</a>'
                                      "<script>addEventListener('beforeunload', (e) => e.preventDefault());"
                                      "fetch('/__mock/shell', {method: 'POST', body: '{}'});</script>")
    window = start(program, platform, app_env)
    click(app_env, window, 300, BAR + 150)
    shown = answer("ماندن", "ماندن")
    assert shown == ["از این صفحه بیرون می\u200cروید؟", "تغییرهایی که داده\u200cاید ممکن است ذخیره نشوند."]
    assert not platform.recorded("/elsewhere")
    click(app_env, window, 300, BAR + 150)
    answer("ماندن", "بیرون رفتن")
    platform.wait_for_request("/elsewhere")
