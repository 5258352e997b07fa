"""Downloads on the real program: where files go and under which names, what the engine cannot
show, windows opened for a download, progress on the launcher entry, and the notice with its
actions, heard and answered on the private bus."""

import os
import pathlib
import subprocess
import sys
import urllib.parse

import pytest

from conftest import MOCK_IFACE, NOTIFY_BUS, NOTIFY_PATH, _bus_has_name, _gdbus
from launcher_entry import launcher_entries  # noqa: F401  (the fixture)
from mock_platform import band
from test_program_policy import BAR, click, default_program
from test_program_startup import program  # noqa: F401  (the fixture)
from waiting import wait_until

DONE = "دانلود تمام شد."
CONTRACT = "قرارداد.pdf"


@pytest.fixture
def downloads(app_env) -> pathlib.Path:
    """The user's download folder as GLib reads it from the XDG user folders, not made yet."""
    folder = pathlib.Path(app_env["HOME"]) / "دانلودها"
    (pathlib.Path(app_env["XDG_CONFIG_HOME"]) / "user-dirs.dirs").write_text(
        f'XDG_DOWNLOAD_DIR="$HOME/{folder.name}"\n')
    return folder


@pytest.fixture
def opened(app_env, tmp_path):
    """The user's default program for PDF files and for folders; answers what it was given."""
    return default_program(app_env, tmp_path, media_types=["application/pdf", "inode/directory"])


def contents(folder: pathlib.Path) -> dict[str, bytes]:
    """Every file in the folder, hidden ones included, with its bytes."""
    return {p.name: p.read_bytes() for p in folder.iterdir()} if folder.exists() else {}


def links_page(platform, links: dict[str, str], target: str = "") -> None:
    """The sign-in page, where the program opens, as a page of links, each a band across the page
    in the order given (the first 100 px below the title bar, the next 250 px ...)."""
    body = "".join(f'<a href="{href}"{target} style="{band(100 + 150 * i)}">{text}</a>'
                   for i, (text, href) in enumerate(links.items()))
    platform.serve_page("/login/app", f"<!doctype html><title>پیوندها</title><body>{body}"
                        "<script>fetch('/__mock/shell', {method: 'POST', body: '{}'})</script>")


def open_links(program, platform, app_env):
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    platform.wait_for_request("/__mock/shell")
    return run, window


def contract_headers(name: str = CONTRACT) -> dict[str, str]:
    return {"Content-Disposition": "attachment; filename=\"contract.pdf\"; "
            f"filename*=UTF-8''{urllib.parse.quote(name)}"}


def test_a_download_clicked_twice_keeps_both_files_and_the_first_untouched(
        program, platform, app_env, downloads, notifications):
    first = os.urandom(150_000)
    platform.serve_file("/files/contract", first, "application/pdf", contract_headers())
    links_page(platform, {"قرارداد": "/files/contract"})
    run, window = open_links(program, platform, app_env)

    click(app_env, window, 300, BAR + 150)
    wait_until(lambda: contents(downloads) == {CONTRACT: first}, what="the contract in the folder")
    calls = notifications.wait_for(DONE)
    assert CONTRACT in calls and "باز کردن" in calls and "نمایش در پوشه" in calls

    # The same link again, now with other bytes: a file of its own beside the first.
    second = os.urandom(120_000)
    platform.serve_file("/files/contract", second, "application/pdf", contract_headers())
    click(app_env, window, 300, BAR + 150)
    wait_until(lambda: len(contents(downloads)) == 2, what="the second contract")
    assert contents(downloads) == {CONTRACT: first, "قرارداد (1).pdf": second}


def test_a_file_the_engine_cannot_show_is_saved_and_the_page_stays(
        program, platform, app_env, downloads):
    archive, table = os.urandom(40_000), os.urandom(30_000)
    platform.serve_file("/export/report.zip", archive, "application/zip")
    platform.serve_file("/export/data", table, "application/octet-stream")
    links_page(platform, {"zip": "/export/report.zip", "octet": "/export/data"})
    run, window = open_links(program, platform, app_env)
    click(app_env, window, 300, BAR + 150)
    click(app_env, window, 300, BAR + 300)
    wait_until(lambda: contents(downloads) == {"report.zip": archive, "data": table},
               what="both exports in the folder")
    # The page that had the links is still the one shown.
    assert len(platform.recorded("/login/app")) == 1
    assert run.windows() == [window]


def notice_id() -> int:
    """The id the mock notification service gave the last notice it was sent."""
    _gdbus("call", "--session", "--dest", NOTIFY_BUS, "--object-path", NOTIFY_PATH, "--method",
           f"{MOCK_IFACE}.AddMethod", "org.kelvaro.Test", "LastId", "", "u", "ret = self.next_id - 1")
    out = _gdbus("call", "--session", "--dest", NOTIFY_BUS, "--object-path", NOTIFY_PATH,
                 "--method", "org.kelvaro.Test.LastId")
    return int(out.strip("()\n, ").split()[-1])


def invoke_action(notice: int, action: str) -> None:
    """The user picks an action of the notice, as the desktop reports it."""
    _gdbus("call", "--session", "--dest", NOTIFY_BUS, "--object-path", NOTIFY_PATH, "--method",
           f"{MOCK_IFACE}.EmitSignal", "org.freedesktop.Notifications", "ActionInvoked", "us",
           f"[<uint32 {notice}>, <'{action}'>]")


@pytest.fixture
def file_manager(session_bus):
    """Starts, on demand, a file manager on the private bus that records what it is asked to show."""
    started = []

    def start():
        name = "org.freedesktop.FileManager1"
        service = subprocess.Popen(
            [sys.executable, "-m", "dbusmock", "--session", name, "/org/freedesktop/FileManager1", name],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(service)
        wait_until(lambda: _bus_has_name(name), what="the file manager on the bus")
        call = ["call", "--session", "--dest", name, "--object-path", "/org/freedesktop/FileManager1"]
        _gdbus(*call, "--method", f"{MOCK_IFACE}.AddMethod", "", "ShowItems", "ass", "", "")
        return lambda: _gdbus(*call, "--method", f"{MOCK_IFACE}.GetMethodCalls", "ShowItems")

    yield start
    for service in started:
        service.terminate()
        service.wait(timeout=10)


@pytest.mark.core
def test_a_download_for_a_new_window_shows_its_progress_and_ends_with_a_notice_to_act_on(
        program, platform, app_env, downloads, notifications, launcher_entries, opened,
        file_manager):
    report = os.urandom(400_000)
    platform.serve_file("/files/report", report, "application/pdf", contract_headers("گزارش.pdf"))
    platform.hold_body("/files/report")
    links_page(platform, {"گزارش": "/files/report"}, target=' target="_blank"')
    run, window = open_links(program, platform, app_env)
    click(app_env, window, 300, BAR + 150)

    # Half the file is there: the dock shows the download half done, and the window opened for
    # it has gone while the download goes on.
    launcher_entries.wait_for(progress=0.5, progress_visible=True)
    wait_until(lambda: run.windows() == [window], what="the download's window to close")
    assert not any(not name.startswith(".") for name in contents(downloads))
    platform.release("/files/report")
    wait_until(lambda: contents(downloads) == {"گزارش.pdf": report}, what="the report in the folder")
    launcher_entries.wait_for(progress_visible=False)

    notifications.wait_for(DONE)
    notice = notice_id()
    saved = downloads / "گزارش.pdf"
    invoke_action(notice, "open")
    wait_until(lambda: opened() == [str(saved)], what="the report opened in its program")
    # Without a file manager on the bus the folder opens; with one, it shows the file.
    invoke_action(notice, "show-in-folder")
    wait_until(lambda: opened() == [str(saved), str(downloads)], what="the folder opened")
    shown = file_manager()
    invoke_action(notice, "show-in-folder")
    wait_until(lambda: saved.as_uri() in shown(), what="the file manager to show the report")


def test_a_broken_download_leaves_nothing_and_says_why(program, platform, app_env, downloads,
                                                      notifications):
    platform.serve_file("/files/broken.pdf", os.urandom(300_000), "application/pdf",
                        {"Content-Disposition": "attachment"}, cut=True)
    links_page(platform, {"خراب": "/files/broken.pdf"})
    run, window = open_links(program, platform, app_env)
    click(app_env, window, 300, BAR + 150)
    calls = notifications.wait_for("دانلود نشد؛ اتصال در میانهٔ کار قطع شد.")
    assert "broken.pdf" in calls
    wait_until(lambda: contents(downloads) == {}, what="the partial file to go")


def test_a_download_folder_that_cannot_be_made_is_said_so(program, platform, app_env, downloads,
                                                         notifications):
    downloads.write_text("a file where the folder should be")
    platform.serve_file("/files/report.pdf", b"%PDF-1.4", "application/pdf",
                        {"Content-Disposition": "attachment"})
    links_page(platform, {"گزارش": "/files/report.pdf"})
    run, window = open_links(program, platform, app_env)
    click(app_env, window, 300, BAR + 150)
    # (The bus's text shows the zero-width non-joiner of "نمی‌تواند" escaped.)
    calls = notifications.wait_for("دانلود نشد؛ برنامه نمی")
    assert "تواند در پوشهٔ دانلودها فایل بنویسد." in calls and "report.pdf" in calls
    assert downloads.read_text() == "a file where the folder should be"


def test_at_quit_a_running_download_is_cancelled_and_its_file_removed(
        program, platform, app_env, downloads, notifications):
    platform.serve_file("/files/long.pdf", os.urandom(300_000), "application/pdf",
                        {"Content-Disposition": "attachment"})
    platform.hold_body("/files/long.pdf")
    links_page(platform, {"بلند": "/files/long.pdf"})
    run, window = open_links(program, platform, app_env)
    click(app_env, window, 300, BAR + 150)
    wait_until(lambda: any(name.endswith(".part") for name in contents(downloads)),
               what="the download under way")
    run.close_window(window)
    assert run.wait() == 0
    assert contents(downloads) == {}
    assert "دانلود" not in "\n".join(notifications.calls())
