"""The title bar, its window commands and the main-agency dialog, on the real program under a
window manager. The tests click the bar's buttons where the bar page lays them out, found by their
tooltips in the accessibility tree the engine builds for the page (as a screen reader finds them),
and watch what follows: the window's state on the X server, the platform's requests, the files,
the window titles, and the bar's own pixels on the screen."""

from __future__ import annotations

import pytest

import full_disk
from Xlib import X, display as xdisplay

import atspi
from gi.repository import Atspi  # noqa: E402  (after atspi, which asks for its version)
from test_desktop_window import kelvaro, net_wm_state, rounded, window_manager, xdotool  # noqa: F401
from test_program_startup import data_dir
from waiting import wait_until
from x11 import double_click, focused_window, geometry, shaped_pixels, titled, xprop

ZWNJ = "\u200c"
BAR = "نوار عنوان"
DIALOG = "بنگاه اصلی"
SIGN_IN = "ورود"
# The bar's buttons by the start of their tooltips.
PIN_OFF = "تعیین بنگاه اصلی"
PIN_ON = "بنگاه اصلی: "
HOME = "صفحهٔ اول"
RELOAD = "بارگذاری دوباره"
FORWARD = "جلو"
BACK = "عقب"
FULLSCREEN = f"تمام{ZWNJ}صفحه"
MINIMIZE = "کوچک کردن"
MAXIMIZE = "بزرگ کردن"
RESTORE = "برگرداندن اندازه"
CLOSE = "بستن"


@pytest.fixture
def app_env(app_env):
    """The program with its accessibility tree on the test's bus, so its pages can be read."""
    return {k: v for k, v in app_env.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}


# ---- finding and pressing the bar's buttons ----

def bar(title: str):
    """The title-bar page of the program's window that bears `title`, or None."""
    frame = atspi.frames().get(title)
    return atspi.find(frame, lambda node: node.get_role() == Atspi.Role.DOCUMENT_WEB
                      and node.get_name() == BAR) if frame else None


def button(title: str, name_start: str):
    """A button of that window's bar, once its tooltip begins with name_start."""
    return wait_until(lambda: atspi.button(bar(title), name_start), timeout=60,
                      what=f"the bar button {name_start!r} of {title!r}")


def extents(node):
    box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


def click(env, node, repeat=1):
    """A real click, by the pointer, in the middle of the node as it lies on the screen now."""
    x, y, w, h = extents(node)
    xdotool(env, "mousemove", str(x + w // 2), str(y + h // 2))
    xdotool(env, "click", "--repeat", str(repeat), "--delay", "80", "1")
    park_pointer(env)


def park_pointer(env):
    """The pointer out of every window, so no button of the bar is drawn under it."""
    xdotool(env, "mousemove", "1919", "1079")


def press(env, title: str, name_start: str):
    click(env, button(title, name_start))


def drag_window(env, wid, start, delta):
    """Presses at `start` and moves the pointer by `delta`, holding the button until the window has
    followed: the window manager takes the move over only once the page has asked for it, and
    goes on from where the press was."""
    x0, y0, _, _ = geometry(env, wid)
    end = (start[0] + delta[0], start[1] + delta[1])
    xdotool(env, "mousemove", str(start[0]), str(start[1]))
    xdotool(env, "mousedown", "1")
    for i in range(1, 9):
        xdotool(env, "mousemove", str(start[0] + delta[0] * i // 8), str(start[1] + delta[1] * i // 8))

    def followed():
        for dx in (1, 0):  # motion for a move that began late to pick up
            xdotool(env, "mousemove", str(end[0] + dx), str(end[1]))
        return geometry(env, wid)[:2] == (x0 + delta[0], y0 + delta[1])

    wait_until(followed, what="the window to follow the pointer")
    xdotool(env, "mouseup", "1")


# ---- what the screen shows ----

def pixels(env, x, y, w, h):
    """Rows of (r, g, b) of a rectangle of the screen."""
    dpy = xdisplay.Display(env["DISPLAY"])
    try:
        raw = dpy.screen().root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
    finally:
        dpy.close()
    return [[(raw[i + 2], raw[i + 1], raw[i]) for i in range(row * w * 4, (row + 1) * w * 4, 4)]
            for row in range(h)]


def loading_line(env, wid) -> bool:
    """Whether the loading line runs along the bar's bottom edge: light pixels on the two rows
    that are otherwise the bar's dark border."""
    x, y, w, _ = geometry(env, wid)
    return any(r > 100 for row in pixels(env, x, y + 38, w, 2) for r, _, _ in row)


def bar_is_dark(env, wid) -> bool:
    """The bar's night colours: its gradient between the buttons and the title turns from blue
    (#04254c to #0b3a70) to near black (#050f1e to #0a1b33)."""
    x, y, w, _ = geometry(env, wid)
    return max(b for _, _, b in pixels(env, x + w // 4, y + 20, 1, 1)[0]) < 60


def note_shown(env, wid) -> bool:
    """Whether the bar's middle shows a text in the gold of a note: far more gold pixels than the
    few of the mark beside the title."""
    x, y, w, _ = geometry(env, wid)
    rows = pixels(env, x + w // 2 - 300, y + 8, 600, 24)
    return sum(1 for row in rows for r, g, b in row if r > 200 and g > 160 and b < 150) > 60


def icon(env, node):
    """The bright pixels of a button's icon, relative to the button."""
    x, y, w, h = extents(node)
    return {(i, j) for j, row in enumerate(pixels(env, x, y, w, h))
            for i, (r, g, b) in enumerate(row) if min(r, g, b) > 120}


# ---- the window ----

def maximized(env, wid) -> bool:
    return "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(env, wid)


def fullscreen(env, wid) -> bool:
    return "_NET_WM_STATE_FULLSCREEN" in net_wm_state(env, wid)


def minimized(env, wid) -> bool:
    return "_NET_WM_STATE_HIDDEN" in net_wm_state(env, wid)


def plain_rectangle(env, wid) -> bool:
    return shaped_pixels(env["DISPLAY"], int(wid)) is None


def undecorated(env, wid) -> bool:
    """The Motif hints ask for no frame: the decorations flag set, with no decoration."""
    hints = xprop(env, wid, "_MOTIF_WM_HINTS").split("=", 1)[-1].replace(",", " ").split()
    return len(hints) >= 3 and int(hints[0], 16) & 2 != 0 and int(hints[2], 16) == 0


# ---- the window's own buttons ----

def test_the_window_buttons_and_keys_act_on_the_window_and_the_bar_follows(kelvaro, app_env):
    run = kelvaro()
    wid = run.wait_for_window()
    x, y, w, h = wait_until(lambda: titled(app_env, SIGN_IN) and geometry(app_env, wid),
                            what="the sign-in page's title")
    # As built: no frame of the system's, no smaller than 380 x 560, centred on the screen.
    assert undecorated(app_env, wid)
    assert "program specified minimum size: 380 by 560" in xprop(app_env, wid, "WM_NORMAL_HINTS")
    assert (x, y, w, h) == ((1920 - 1280) // 2, (1080 - 820) // 2, 1280, 820)
    wait_until(lambda: rounded(app_env, wid), what="rounded corners")
    grow = icon(app_env, button(SIGN_IN, MAXIMIZE))
    assert grow

    # Maximise: the window fills the screen, keeps its plain rectangle, and the button says
    # it restores, with the other icon.
    press(app_env, SIGN_IN, MAXIMIZE)
    wait_until(lambda: maximized(app_env, wid), what="maximised")
    wait_until(lambda: plain_rectangle(app_env, wid), what="no corners while maximised")
    assert icon(app_env, button(SIGN_IN, RESTORE)) != grow
    press(app_env, SIGN_IN, RESTORE)
    wait_until(lambda: not maximized(app_env, wid), what="restored")
    wait_until(lambda: rounded(app_env, wid), what="rounded corners again")
    wait_until(lambda: geometry(app_env, wid) == (x, y, w, h), what="the former place and size")
    assert icon(app_env, button(SIGN_IN, MAXIMIZE)) == grow

    # Fullscreen by its button, and back by F11: the keyboard stays with the page after the click,
    # and the page script takes F11 on the platform's pages.
    press(app_env, SIGN_IN, FULLSCREEN)
    wait_until(lambda: fullscreen(app_env, wid), what="fullscreen")
    wait_until(lambda: plain_rectangle(app_env, wid), what="no corners in fullscreen")
    xdotool(app_env, "key", "F11")
    wait_until(lambda: not fullscreen(app_env, wid), what="fullscreen left by F11")
    wait_until(lambda: rounded(app_env, wid), what="rounded corners after fullscreen")

    # Minimise; the window comes back when activated.
    press(app_env, SIGN_IN, MINIMIZE)
    wait_until(lambda: minimized(app_env, wid), what="minimised")
    xdotool(app_env, "windowactivate", "--sync", wid)
    wait_until(lambda: not minimized(app_env, wid), what="shown again")

    # The bar's empty middle moves the window; a double press there maximises it.
    x, y, w, h = geometry(app_env, wid)
    drag_window(app_env, wid, (x + w // 4, y + 20), (-120, 90))
    double_click(app_env["DISPLAY"], x - 120 + w // 4, y + 90 + 20)
    wait_until(lambda: maximized(app_env, wid), what="maximised by a double press")
    assert button(SIGN_IN, RESTORE)


# ---- the page's buttons, the star's note, and closing ----

def link_page(title: str, target: str, new_window: bool = False) -> str:
    """A page of the platform that is one link over its whole area."""
    opens = ' target="_blank"' if new_window else ""
    return (f'<!doctype html><html lang="fa"><head><meta charset="utf-8"><title>{title}</title></head>'
            f'<body><a href="{target}"{opens} style="position:fixed;inset:0;display:block">{title}</a>'
            "</body></html>")


def click_page(env, wid):
    x, y, w, h = geometry(env, wid)
    xdotool(env, "mousemove", str(x + w // 2), str(y + h // 2))
    xdotool(env, "click", "1")
    park_pointer(env)


def test_the_page_buttons_the_star_and_close_on_main_and_an_extra_window(kelvaro, app_env, platform):
    first, second, third = "پنل اول", "پنل دوم", "پنل سوم"
    base = "/e/acme/panel"
    platform.serve_page(f"{base}/first", link_page(first, "second"))
    platform.serve_page(f"{base}/second", link_page(second, "third", new_window=True))
    platform.serve_page(f"{base}/third", link_page(third, "first"))
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", "/first", form="path"))
    run = kelvaro()
    main = run.wait_for_window()
    wait_until(lambda: titled(app_env, first) == [main], what="the first page")
    click_page(app_env, main)
    wait_until(lambda: titled(app_env, second) == [main], what="the second page")

    press(app_env, second, BACK)
    wait_until(lambda: titled(app_env, first) == [main], what="back on the first page")
    press(app_env, first, FORWARD)
    wait_until(lambda: titled(app_env, second) == [main], what="forward on the second page")
    loads = len(platform.recorded(f"{base}/second"))
    press(app_env, second, RELOAD)
    wait_until(lambda: len(platform.recorded(f"{base}/second")) == loads + 1, what="the reload")

    # An extra window's close button closes only it.
    click_page(app_env, main)
    extra = wait_until(lambda: titled(app_env, third), what="the extra window")[0]
    assert extra != main
    press(app_env, third, CLOSE)
    wait_until(lambda: not titled(app_env, third), what="the extra window to close")
    # A search that meets a window while it goes finds nothing: look until it finds main.
    wait_until(lambda: titled(app_env, second) == [main], what="main still on the second page")
    assert run.proc.poll() is None

    # The star forgets the main agency and says so in the bar, in gold, for a moment.
    assert not note_shown(app_env, main)
    press(app_env, second, PIN_ON)
    wait_until(lambda: note_shown(app_env, main), what="the note")
    assert not (folder / "main-agency.txt").exists()
    assert button(second, PIN_OFF)
    wait_until(lambda: not note_shown(app_env, main), what="the title back after the note")

    # Home goes to the start address as it is now: the agency signed in to, no longer the page
    # the window started on.
    press(app_env, second, HOME)
    wait_until(lambda: titled(app_env, "پنل acme") == [main], what="the signed-in agency's panel")
    assert platform.recorded(base)[-1].path == base

    # Closing main ends the program with 0.
    press(app_env, "پنل acme", CLOSE)
    assert run.wait() == 0


# ---- what the bar shows of the page ----

def test_the_loading_line_runs_while_a_page_loads_and_the_bar_takes_the_pages_colours(
        kelvaro, app_env, platform):
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", form="path"))
    platform.hold_body("/e/acme/panel")
    run = kelvaro()
    wid = run.wait_for_window()
    platform.wait_for_request("/e/acme/panel")
    park_pointer(app_env)
    wait_until(lambda: loading_line(app_env, wid), what="the loading line during a slow load")
    platform.release("/e/acme/panel")
    wait_until(lambda: titled(app_env, "پنل acme") == [wid], what="the page")
    wait_until(lambda: not loading_line(app_env, wid), what="the line to go once the page is loaded")

    assert not bar_is_dark(app_env, wid)
    platform.set_dark(True)
    wait_until(lambda: bar_is_dark(app_env, wid), what="the bar's night colours")
    platform.set_dark(False)
    wait_until(lambda: not bar_is_dark(app_env, wid), what="the bar's day colours")


# ---- the main-agency dialog ----

REFUSED = "این نشانی درست نیست."
NOT_STORED = f"بنگاه اصلی ذخیره نشد؛ دیسک پر است یا نمی{ZWNJ}توان روی آن نوشت."


def dialog_node(name_start: str, role):
    frame = atspi.frames().get(DIALOG)
    return atspi.find(frame, lambda node: node.get_role() == role
                      and node.get_name().startswith(name_start)) if frame else None


def dialog_says(text: str) -> bool:
    """Whether a text of the dialog page reads exactly `text`."""
    def reads(node):
        try:
            return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)) == text
        except Exception:  # a node without text
            return False
    return atspi.find(atspi.frames().get(DIALOG), reads) is not None


def has_focus(node) -> bool:
    return node is not None and node.get_state_set().contains(Atspi.StateType.FOCUSED)


def open_dialog(env, title: str) -> str:
    press(env, title, PIN_OFF)
    dialog = wait_until(lambda: titled(env, DIALOG), what="the dialog")[0]
    # It takes the keyboard when it appears, in its input once the page has run.
    wait_until(lambda: focused_window(env) == dialog, what="the dialog to have the focus")
    wait_until(lambda: has_focus(dialog_node("", Atspi.Role.ENTRY)), what="the focus in its input")
    return dialog


def test_the_main_agency_is_chosen_in_the_dialog_kept_across_runs_and_forgotten_by_the_star(
        kelvaro, app_env, platform):
    run = kelvaro()
    main = run.wait_for_window()
    wait_until(lambda: titled(app_env, SIGN_IN) == [main], what="the sign-in page")
    x, y, w, h = geometry(app_env, main)

    # The star without a main agency: the dialog over the middle of main, owned by it, without
    # a frame or a taskbar entry of its own.
    dialog = open_dialog(app_env, SIGN_IN)
    dx, dy, dw, dh = geometry(app_env, dialog)
    assert (dw, dh) == (420, 360)
    assert abs(dx + dw / 2 - (x + w / 2)) <= 1 and abs(dy + dh / 2 - (y + h / 2)) <= 1
    assert f"window id # {hex(int(main))}" in xprop(app_env, dialog, "WM_TRANSIENT_FOR")
    assert "_NET_WM_STATE_SKIP_TASKBAR" in xprop(app_env, dialog, "_NET_WM_STATE")
    assert undecorated(app_env, dialog)

    # Main takes no input meanwhile: its minimise button does nothing.
    press(app_env, SIGN_IN, MINIMIZE)
    # Back in the dialog, a text that is no address is refused there, and the dialog stays.
    click(app_env, wait_until(lambda: dialog_node("", Atspi.Role.ENTRY), what="the input"))
    xdotool(app_env, "type", "two words")
    xdotool(app_env, "key", "Return")
    wait_until(lambda: dialog_says(REFUSED), what="the refusal")
    assert not minimized(app_env, main)
    assert titled(app_env, DIALOG) == [dialog]

    # Esc closes it; main has the focus and takes clicks again.
    xdotool(app_env, "key", "Escape")
    wait_until(lambda: not titled(app_env, DIALOG), what="the dialog to close on Esc")
    wait_until(lambda: focused_window(app_env) == main, what="main to have the focus again")
    open_dialog(app_env, SIGN_IN)
    # Its close button closes it too.
    click(app_env, wait_until(lambda: dialog_node(CLOSE, Atspi.Role.PUSH_BUTTON),
                              what="the dialog's close button"))
    wait_until(lambda: not titled(app_env, DIALOG), what="the dialog to close by its button")
    assert not (data_dir(app_env) / "main-agency.txt").exists()

    # A name and Enter, typed straight away: stored, the panel opens in main, the dialog goes and
    # main's bar says so.
    open_dialog(app_env, SIGN_IN)
    xdotool(app_env, "type", "acme")
    xdotool(app_env, "key", "Return")
    wait_until(lambda: note_shown(app_env, main), what="the note in main's bar")
    stored = data_dir(app_env) / "main-agency.txt"
    assert stored.read_text().strip() == platform.agency_url("acme")
    wait_until(lambda: not titled(app_env, DIALOG), what="the dialog to close once chosen")
    panel = wait_until(lambda: titled(app_env, "پنل acme") == [main], what="the panel in main")
    assert panel and platform.recorded("/panel")[-1].host == f"acme.localhost:{platform.port}"

    # A new run opens on the panel.
    press(app_env, "پنل acme", CLOSE)
    assert run.wait() == 0
    opened, signed = len(platform.recorded("/panel")), len(platform.recorded("/login/app"))
    run = kelvaro()
    main = run.wait_for_window()
    wait_until(lambda: titled(app_env, "پنل acme") == [main], what="the panel after a restart")
    assert len(platform.recorded("/panel")) > opened
    assert len(platform.recorded("/login/app")) == signed

    # The star now forgets it at once.
    press(app_env, "پنل acme", PIN_ON)
    wait_until(lambda: not stored.exists(), what="main-agency.txt to go")
    assert button("پنل acme", PIN_OFF)
    assert not titled(app_env, DIALOG)


def test_a_choice_the_full_disk_cannot_keep_is_refused_in_the_dialog_and_nothing_changes(
        kelvaro, app_env, platform, tmp_path):
    # The data folder on a small disk of its own. The engine's web data lies on another, so
    # nothing but the program's own files meets the full disk.
    data = data_dir(app_env)
    with full_disk.tmpfs(data, "size=64k,mode=0700"):
        full_disk.bind(tmp_path / "browsing", data / "browsing")
        run = kelvaro()
        main = run.wait_for_window()
        wait_until(lambda: titled(app_env, SIGN_IN) == [main], what="the sign-in page")
        filler = full_disk.fill_space(data)

        dialog = open_dialog(app_env, SIGN_IN)
        xdotool(app_env, "type", "acme")
        xdotool(app_env, "key", "Return")
        wait_until(lambda: dialog_says(NOT_STORED), what="the refusal of a choice not stored")
        assert titled(app_env, DIALOG) == [dialog]
        assert button(SIGN_IN, PIN_OFF)
        assert not (data / "main-agency.txt").exists()
        assert not platform.recorded("/panel")

        # With room again, the same choice goes through from the open dialog.
        filler.unlink()
        wait_until(lambda: has_focus(dialog_node("", Atspi.Role.ENTRY)), what="the focus back in the input")
        xdotool(app_env, "key", "Return")
        wait_until(lambda: not titled(app_env, DIALOG), what="the dialog to close once stored")
        assert (data / "main-agency.txt").read_text() == platform.agency_url("acme")
        wait_until(lambda: titled(app_env, "پنل acme") == [main], what="the panel in main")
