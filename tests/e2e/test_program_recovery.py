"""Web processes that end while the program runs (a crash, the system's out-of-memory killer),
ended here by a signal: every window they served comes back by itself, and nothing asks the user
to restart. The platform's windows share one web process, the title bars another."""

from __future__ import annotations

import time

import pytest

import atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from processes import crash, web_processes
from test_desktop_window import kelvaro, window_manager  # noqa: F401  (the fixtures)
from test_program_startup import data_dir
from test_program_titlebar import MAXIMIZE, PIN_ON, RESTORE, bar, click_page, link_page
from waiting import wait_until
from x11 import change_wm_state, titled

PANEL = "/e/acme/panel"
FIRST, SECOND = "پنل اول", "پنل دوم"
NAME = "کلوارو"
RETRY = "تلاش دوباره"


@pytest.fixture
def app_env(app_env, accessibility):
    """The program with its accessibility tree on the test's bus, so its pages can be read."""
    return {k: v for k, v in app_env.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}


def start_on_first(kelvaro, platform, app_env):
    """The program with main on a panel page whose click opens a second one in a new window; the
    agency acme is the main agency, so every bar carries the star's record."""
    platform.serve_page(f"{PANEL}/first", link_page(FIRST, "second", new_window=True))
    platform.serve_page(f"{PANEL}/second", link_page(SECOND, "first"))
    folder = data_dir(app_env)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", "/first", form="path"))
    run = kelvaro()
    main = wait_until(lambda: titled(app_env, FIRST), what="the first page")[0]
    return run, main


def loads(platform, page: str, since: float) -> int:
    return sum(1 for r in platform.recorded(f"{PANEL}/{page}") if r.time > since)


def page_process(run) -> int:
    """The platform's web process: every web process but the title bars' own, which is the first."""
    title_bars, *pages = web_processes(run.proc.pid)
    assert len(pages) == 1, f"one web process for the platform's pages, not {pages}"
    return pages[0]


def test_main_comes_back_after_its_page_process_ends_and_rests_on_the_stopped_page_when_it_keeps_ending(
        kelvaro, platform, app_env):
    run, main = start_on_first(kelvaro, platform, app_env)
    # Once: the page again at once.
    killed = time.monotonic()
    crash(page_process(run))
    wait_until(lambda: loads(platform, "first", killed), timeout=30, what="the page again")
    wait_until(lambda: titled(app_env, FIRST) == [main], what="main's page back")
    # Again soon after: the page again, after a pause.
    killed = time.monotonic()
    crash(page_process(run))
    again = wait_until(lambda: [r for r in platform.recorded(f"{PANEL}/first") if r.time > killed],
                       timeout=30, what="the page after the pause")[0]
    assert again.time - killed >= 2.9
    wait_until(lambda: titled(app_env, FIRST) == [main], what="main's page back again")
    # A third time: the stopped page, which waits for the user; its button brings the page back.
    killed = time.monotonic()
    crash(page_process(run))
    wait_until(lambda: titled(app_env, NAME) == [main], timeout=30, what="the stopped page")
    assert not loads(platform, "first", killed)
    retry = wait_until(lambda: atspi.button(atspi.frames().get(NAME), RETRY), timeout=30,
                       what="the stopped page's button")
    atspi.press(retry)
    wait_until(lambda: loads(platform, "first", killed), timeout=30, what="the page on the user's word")
    wait_until(lambda: titled(app_env, FIRST) == [main], what="main's page back on the user's word")
    assert run.proc.poll() is None


@pytest.mark.core
def test_a_page_process_shared_by_main_and_an_extra_window_brings_both_back(kelvaro, platform, app_env):
    run, main = start_on_first(kelvaro, platform, app_env)
    before = page_process(run)
    click_page(app_env, main)
    extra = wait_until(lambda: titled(app_env, SECOND), what="the extra window")[0]
    # The link's window joined the process of main's page, which runs on.
    shared = page_process(run)
    assert shared == before

    killed = time.monotonic()
    crash(shared)
    wait_until(lambda: loads(platform, "first", killed) and loads(platform, "second", killed),
               timeout=30, what="both pages again")
    wait_until(lambda: titled(app_env, FIRST) == [main] and titled(app_env, SECOND) == [extra],
               what="both windows back")
    # Still one web process for both.
    assert page_process(run) != shared
    assert run.proc.poll() is None


@pytest.mark.core
def test_the_title_bars_come_back_with_their_records_when_their_process_ends(kelvaro, platform, app_env):
    run, main = start_on_first(kelvaro, platform, app_env)
    click_page(app_env, main)
    wait_until(lambda: titled(app_env, SECOND), what="the extra window")
    # Main maximised: its record says so, the extra window's does not.
    change_wm_state(app_env["DISPLAY"], int(main), True, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
    records = {FIRST: RESTORE, SECOND: MAXIMIZE}
    for title, state in records.items():
        wait_until(lambda: atspi.button(bar(title), PIN_ON) and atspi.button(bar(title), state),
                   timeout=30, what=f"the bar of {title}")
    title_bars = web_processes(run.proc.pid)[0]

    crash(title_bars)
    wait_until(lambda: title_bars not in web_processes(run.proc.pid), what="the old process to go")
    # Each bar is shown again, in one new process of their own, and asks for its window's record:
    # the main agency's star and the window's state.
    for title, state in records.items():
        wait_until(lambda: atspi.button(bar(title), PIN_ON) and atspi.button(bar(title), state),
                   timeout=30, what=f"the bar of {title} with its record")
    assert len(web_processes(run.proc.pid)) == 2
    assert run.proc.poll() is None
