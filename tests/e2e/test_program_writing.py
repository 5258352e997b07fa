"""Writing in the page on the real program: the engine's spell checker with the system's Persian
and English dictionaries, and the engine's context menu in Persian, read and used through AT-SPI
as assistive technology would."""

import json
import subprocess

import pytest

import atspi
from atspi import Atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from mock_platform import NOTE, band
from test_program_permissions import app_env  # noqa: F401  (the fixture: windows reachable over AT-SPI)
from test_program_policy import BAR
from test_program_startup import program  # noqa: F401  (the fixture)
from waiting import wait_until

ENGLISH_LABELS = {"Cut", "Copy", "Paste", "Delete", "Select All", "Ignore Spelling", "Learn Spelling",
                  "Insert Emoji", "Insert Unicode Control Character"}


def menu():
    """The context menu the program shows, or None while there is none."""
    app = atspi.application()
    if app is None:
        return None
    return atspi.find(app, lambda node: node.get_role() == Atspi.Role.MENU and node.get_child_count() > 0
                      and node.get_parent().get_role() == Atspi.Role.WINDOW)


def items(node) -> list[str]:
    """The menu's entries by name, a submenu as its name followed by its entries in a list."""
    found = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child.get_role() == Atspi.Role.MENU:
            found.append([child.get_name(), items(child)])
        elif child.get_role() != Atspi.Role.SEPARATOR:
            found.append(child.get_name().replace("_", ""))
    return found


def entry_named(root, name):
    return atspi.find(root, lambda node: node.get_role() in (Atspi.Role.MENU_ITEM, Atspi.Role.MENU)
                      and node.get_name().startswith(name))


@pytest.fixture
def fields(program, platform, app_env):
    """The program on a page of two text fields (Persian right to left, then English), each a band
    across the page that notes its value whenever it changes; yields a right-click on a field by
    its number, and the values noted so far."""
    areas = "".join(
        f'<textarea id="f{i}" dir="{direction}" style="{band(100 + 150 * i)};font-size:32px">{word}</textarea>'
        for i, (direction, word) in enumerate([("rtl", "کتاابخانه"), ("ltr", "recieve")]))
    script = (NOTE + "for (const f of document.querySelectorAll('textarea'))"
              " f.addEventListener('input', () => note({[f.id]: f.value}));")
    platform.serve_page("/login/app", f"<!doctype html><title>نوشتن</title>{areas}"
                                      f"<script>{script}fetch('/__mock/shell', {{method: 'POST', body: '{{}}'}});</script>")
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    platform.wait_for_request("/__mock/shell")

    def right_click(field, holding=None):
        """The field's context menu, once it holds an entry beginning with `holding`: spell
        checking comes on once the first page has finished, so a menu opened before has no
        suggestions and is closed and opened again."""
        y = str(BAR + 150 + 150 * field)

        def opened():
            for button in ("1", "3"):
                subprocess.run(["xdotool", "mousemove", "--window", window, "640", y, "click", button],
                               env=app_env, check=True)
            shown = wait_until(menu, timeout=30, what="the context menu")
            if holding is None or entry_named(shown, holding) is not None:
                return shown
            subprocess.run(["xdotool", "key", "Escape"], env=app_env, check=True)
            wait_until(lambda: menu() is None, what="the context menu to close")
            return None

        return wait_until(opened, timeout=30, what=f"a context menu with {holding!r}")

    yield right_click, lambda: platform.notes()


@pytest.mark.parametrize("field,word,correction", [
    (0, "کتاابخانه", "کتابخانه"),
    (1, "recieve", "receive"),
])
def test_a_misspelt_word_gets_suggestions_in_a_persian_menu_and_one_corrects_it(fields, field, word,
                                                                              correction):
    right_click, notes = fields
    shown = items(right_click(field, holding=correction))
    # The suggestions come first, then the engine's own actions, every one in Persian.
    assert correction in shown[:shown.index("نادیده گرفتن این املا")], shown
    assert shown[shown.index("نادیده گرفتن این املا"):shown.index("نادیده گرفتن این املا") + 6] == [
        "نادیده گرفتن این املا", "افزودن به واژه\u200cنامه", "برش", "رونوشت", "چسباندن", "حذف"], shown
    flat = json.dumps(shown, ensure_ascii=False)
    assert not any(label in flat for label in ENGLISH_LABELS), shown

    atspi.press(entry_named(menu(), correction))
    wait_until(lambda: {f"f{field}": correction} in notes(), what="the word corrected")


def test_a_submenu_keeps_its_items_under_its_persian_label(fields):
    right_click, notes = fields
    unicode = entry_named(right_click(0), "درج نویسهٔ کنترلی یونیکد")
    assert unicode is not None and unicode.get_role() == Atspi.Role.MENU
    atspi.press(entry_named(unicode, "ZWNJ"))
    wait_until(lambda: any("\u200c" in value for note in notes() for value in note.values()),
               what="the zero-width non-joiner typed")
