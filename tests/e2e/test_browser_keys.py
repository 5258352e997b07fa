"""The browser's keys and clicks in the program's page web views, on the real program under a
window manager: the keyboard on the page from the start, reload, back and forward by keys and by
the mouse's side buttons, links opened in a new window, and the find bar."""

from __future__ import annotations

import contextlib
import subprocess

import pytest
from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

import atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from gi.repository import Atspi  # noqa: E402  (after atspi, which asks for its version)
from test_desktop_window import kelvaro, window_manager  # noqa: F401
from test_program_policy import default_program
from test_program_startup import data_dir
from test_program_titlebar import MAXIMIZE, button, click, open_dialog, park_pointer
from waiting import wait_until
from x11 import geometry, titled

NOTE = "const note = (value) => fetch('/__mock/note', {method: 'POST', body: JSON.stringify(value)});"
BASE = "/e/acme/panel"


@pytest.fixture
def app_env(app_env, accessibility):
    """The program with its accessibility tree on the test's bus, so its find bar can be read."""
    return {k: v for k, v in app_env.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}


def xdotool(env, *args):
    subprocess.run(["xdotool", *map(str, args)], env=env, check=True)


def page(title: str, body: str, script: str = "") -> str:
    return (f'<!doctype html><html lang="fa"><head><meta charset="utf-8"><title>{title}</title></head>'
            f"<body style='margin:0'>{body}<script>{NOTE}{script}note({{ready: document.title}});</script>"
            "</body></html>")


def link(target: str, text: str, top: int = 0, height: str = "100%", **attributes) -> str:
    extra = "".join(f' {name}="{value}"' for name, value in attributes.items())
    return (f'<a href="{target}"{extra} style="position:fixed;left:0;right:0;top:{top}px;height:{height};'
            f'display:block">{text}</a>')


# A page far taller than the window that tells where it is scrolled to.
TALL_TAIL = "<div style='height:8000px;background:linear-gradient(#fff,#4a6fa5)'></div>"
SCROLLS = "addEventListener('scroll', () => note({scroll: Math.round(scrollY)}));"
TALL = page("بلند", TALL_TAIL, SCROLLS)


def start_on(kelvaro, platform, app_env, pages: dict[str, str], first: str):
    """The program with main on the first of the platform's pages the test serves (path: html)."""
    for path, html in pages.items():
        platform.serve_page(BASE + path, html)
    folder = data_dir(app_env)
    folder.mkdir(parents=True, exist_ok=True)
    # The agency signed in to, not a main agency: the title bar's star then opens the dialog.
    (folder / "signed-in.txt").write_text(platform.agency_url("acme", first, form="path"))
    run = kelvaro()
    main = run.wait_for_window()
    wait_until(lambda: any("ready" in note for note in platform.notes()), what="the first page's script")
    return run, main


def scrolled(platform) -> int | None:
    """Where the page was last scrolled to, as it told."""
    positions = [note["scroll"] for note in platform.notes() if "scroll" in note]
    return positions[-1] if positions else None


def on_page(app_env, main, title) -> bool:
    return titled(app_env, title) == [main]


@contextlib.contextmanager
def persian_keyboard(env):
    """The Persian layout active, with US English as the second layout, as a Persian desktop has."""
    subprocess.run(["setxkbmap", "-layout", "ir,us"], env=env, check=True)
    try:
        yield
    finally:
        subprocess.run(["setxkbmap", "-layout", "us"], env=env, check=True)


def press_keys(env, *keysyms: str):
    """Presses the keys one after the other and lets go of them in reverse, by their places on the
    keyboard, under whatever layout is active (as a user's fingers do)."""
    dpy = xdisplay.Display(env["DISPLAY"])
    try:
        codes = [dpy.keysym_to_keycode(XK.string_to_keysym(name)) for name in keysyms]
        for code in codes:
            xtest.fake_input(dpy, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(dpy, X.KeyRelease, code)
        dpy.sync()
    finally:
        dpy.close()


# ---- the keyboard on the page ----

def test_the_page_has_the_keyboard_at_start_after_a_bar_button_and_after_the_dialog(
        kelvaro, platform, app_env):
    run, main = start_on(kelvaro, platform, app_env, {"/tall": TALL}, "/tall")
    wait_until(lambda: on_page(app_env, main, "بلند"), what="the page's title")
    # No click: Page Down goes to the page as soon as it shows.
    xdotool(app_env, "key", "Next")
    wait_until(lambda: (scrolled(platform) or 0) > 0, what="Page Down to scroll the page")

    # A button of the title bar leaves the keyboard with the page.
    click(app_env, button("بلند", MAXIMIZE))
    xdotool(app_env, "key", "End")
    wait_until(lambda: (scrolled(platform) or 0) > 6000, what="End to scroll to the bottom")

    # So does the main-agency dialog once it has closed.
    open_dialog(app_env, "بلند")
    xdotool(app_env, "key", "Escape")
    wait_until(lambda: not titled(app_env, "بنگاه اصلی"), what="the dialog to close")
    xdotool(app_env, "key", "Home")
    wait_until(lambda: scrolled(platform) == 0, what="Home to scroll back to the top")
    assert run.proc.poll() is None


# ---- reload, back and forward ----

def test_f5_and_ctrl_r_reload_and_shift_reloads_without_the_cache(kelvaro, platform, app_env):
    run, main = start_on(kelvaro, platform, app_env, {"/reload": page("بارگذاری", "")}, "/reload")

    def loads():
        return [r for r in platform.recorded(BASE + "/reload") if r.method == "GET"]

    xdotool(app_env, "key", "F5")
    wait_until(lambda: len(loads()) == 2, what="F5 to reload")
    xdotool(app_env, "key", "shift+F5")
    wait_until(lambda: len(loads()) == 3, what="Shift+F5 to reload")
    assert "no-cache" not in loads()[1].headers.get("Cache-Control", "")
    assert "no-cache" in loads()[2].headers.get("Cache-Control", "")
    # The keys still work while a layout without Latin letters is active.
    with persian_keyboard(app_env):
        press_keys(app_env, "Control_L", "r")
        wait_until(lambda: len(loads()) == 4, what="Ctrl+R to reload under the Persian layout")
    assert run.proc.poll() is None


def test_alt_arrows_and_the_side_buttons_go_back_and_forward(kelvaro, platform, app_env):
    pages = {"/first": page("اول", link("second", "دوم")), "/second": page("دوم", "")}
    _, main = start_on(kelvaro, platform, app_env, pages, "/first")
    x, y, w, h = geometry(app_env, main)
    xdotool(app_env, "mousemove", x + w // 2, y + h // 2)
    xdotool(app_env, "click", "1")
    park_pointer(app_env)
    wait_until(lambda: on_page(app_env, main, "دوم"), what="the second page")
    # Right to left, as the title bar's arrows: Alt+Right goes back, Alt+Left forward.
    xdotool(app_env, "key", "alt+Right")
    wait_until(lambda: on_page(app_env, main, "اول"), what="Alt+Right to go back")
    xdotool(app_env, "key", "alt+Left")
    wait_until(lambda: on_page(app_env, main, "دوم"), what="Alt+Left to go forward")
    # The mouse's back and forward buttons.
    xdotool(app_env, "mousemove", x + w // 2, y + h // 2)
    xdotool(app_env, "click", "8")
    wait_until(lambda: on_page(app_env, main, "اول"), what="the back button")
    xdotool(app_env, "click", "9")
    wait_until(lambda: on_page(app_env, main, "دوم"), what="the forward button")


# ---- links opened in a new window ----

@pytest.fixture
def system_browser(app_env, tmp_path):
    """The user's default web browser. Returns a reader of the addresses it was given."""
    return default_program(app_env, tmp_path, ["http", "https"])


def test_a_middle_click_or_shift_click_on_a_link_opens_it_elsewhere_and_leaves_the_page(
        kelvaro, platform, app_env, system_browser):
    foreign = f"http://127.0.0.1:{platform.port}/elsewhere"
    pages = {"/links": page("پیوندها", link("listing", "آگهی", top=0, height="50%") +
                             link(foreign, "بیرون", top=400, height="50%")),
             "/listing": page("آگهی", "")}
    _, main = start_on(kelvaro, platform, app_env, pages, "/links")
    x, y, w, _ = geometry(app_env, main)
    # Another site's link with Shift: the system's browser.
    xdotool(app_env, "mousemove", x + w // 2, y + 40 + 500)
    xdotool(app_env, "keydown", "shift")
    xdotool(app_env, "click", "1")
    xdotool(app_env, "keyup", "shift")
    wait_until(lambda: system_browser() == [foreign], what="the system browser")
    # The platform's link with the middle button: an extra window of the program shows it.
    xdotool(app_env, "mousemove", x + w // 2, y + 40 + 100)
    xdotool(app_env, "click", "2")
    extra = wait_until(lambda: titled(app_env, "آگهی"), what="the extra window")
    assert extra != [main]
    # Main never left its page, and the listing was loaded once, by the extra window.
    assert on_page(app_env, main, "پیوندها")
    assert len([r for r in platform.recorded(BASE + "/listing") if r.method == "GET"]) == 1
    assert not platform.recorded("/elsewhere")


# ---- the find bar ----

def find_count(title: str):
    """The find bar's count («… از …») in the window of that title, while it shows."""
    frame = atspi.frames().get(title)
    node = atspi.find(frame, lambda n: n.get_role() == Atspi.Role.LABEL and " از " in (n.get_name() or "")
                      and n.get_state_set().contains(Atspi.StateType.SHOWING)) if frame else None
    return node.get_name() if node else None


def find_field_has_keyboard(title: str) -> bool:
    """Whether the find bar's field in the window of that title holds the keyboard."""
    frame = atspi.frames().get(title)
    return bool(frame and atspi.find(frame, lambda n: n.get_role() in (Atspi.Role.ENTRY, Atspi.Role.TEXT)
                                     and n.get_state_set().contains(Atspi.StateType.FOCUSED)))


def test_the_find_bar_counts_the_matches_steps_through_them_and_gives_the_keyboard_back(
        kelvaro, platform, app_env):
    words = " ".join(f"<p>ویلا شمارهٔ {n} villa</p>" for n in range(12))
    _, main = start_on(kelvaro, platform, app_env, {"/find": page("جستجو", words + TALL_TAIL, SCROLLS)}, "/find")
    title = "جستجو"
    wait_until(lambda: on_page(app_env, main, title), what="the page's title")
    xdotool(app_env, "key", "ctrl+f")
    # Typed before the bar takes the keyboard, the word would go to the page.
    wait_until(lambda: find_field_has_keyboard(title), what="the find bar's field to take the keyboard")
    xdotool(app_env, "type", "villa")
    wait_until(lambda: find_count(title) == "۱ از ۱۲", what="the first of twelve")
    xdotool(app_env, "key", "Return", "Return")
    wait_until(lambda: find_count(title) == "۳ از ۱۲", what="the third of twelve")
    xdotool(app_env, "key", "shift+Return")
    wait_until(lambda: find_count(title) == "۲ از ۱۲", what="back to the second")
    xdotool(app_env, "key", "F3")
    wait_until(lambda: find_count(title) == "۳ از ۱۲", what="F3 to the third")
    # Esc closes the bar, and the keys go to the page again.
    xdotool(app_env, "key", "Escape")
    wait_until(lambda: find_count(title) is None, what="the bar to close")
    xdotool(app_env, "key", "Next")
    wait_until(lambda: (scrolled(platform) or 0) > 0, what="Page Down to scroll the page")



# ---- printing ----

def test_ctrl_p_opens_the_print_dialog_over_the_window(kelvaro, platform, app_env):
    _, main = start_on(kelvaro, platform, app_env, {"/print": page("رسید", "<p>رسید پرداخت</p>")}, "/print")
    wait_until(lambda: on_page(app_env, main, "رسید"), what="the page's title")
    xdotool(app_env, "key", "ctrl+p")
    dialog = wait_until(lambda: titled(app_env, "Print"), timeout=30, what="the print dialog")[0]
    owner = subprocess.run(["xprop", "-id", dialog, "WM_TRANSIENT_FOR"], env=app_env, capture_output=True,
                           text=True).stdout
    assert f"window id # {hex(int(main))}" in owner
    xdotool(app_env, "key", "Escape")
    wait_until(lambda: not titled(app_env, "Print"), what="the dialog to close")
