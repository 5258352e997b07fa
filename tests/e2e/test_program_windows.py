"""Windows a page of the platform opens on the real program: the page gets the window itself
(window.open answers with it), writes into it, prints it and closes it; a report made in the page
as a blob opens in a window of the program. Each such window has its title bar and runs in the
opener's web process."""

from __future__ import annotations

import json
import os
import pathlib
import subprocess
import sys

import pytest

import atspi
from atspi import accessibility  # noqa: F401  (the fixture)
from gi.repository import Atspi  # noqa: E402  (after atspi, which asks for its version)
from mock_platform import NOTE
from processes import web_processes
from test_desktop_window import kelvaro, window_manager  # noqa: F401  (the fixtures)
from test_program_startup import Program, data_dir, own_user  # noqa: F401  (the fixture)
from test_program_titlebar import click_page
from waiting import wait_until
from x11 import titled, xprop

BAR = "نوار عنوان"


@pytest.fixture
def app_env(app_env, accessibility):
    """The program with its accessibility tree on the test's bus, so its title bars can be read."""
    return {k: v for k, v in app_env.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}


def page(title: str, script: str) -> str:
    """A page of the platform that runs `script` when the user clicks anywhere on it, as a
    button for a receipt or a report would."""
    return (f'<!doctype html><html lang="fa" dir="rtl"><head><meta charset="utf-8"><title>{title}</title>'
            f'</head><body><button id="go" style="position:fixed;inset:0">{title}</button>'
            f"<script>{NOTE}document.getElementById('go').addEventListener('click', () => {{{script}}});"
            "</script></body></html>")


def click_on(env, title: str) -> None:
    """The user's click on the page of the window of that title."""
    main = wait_until(lambda: titled(env, title), what=f"the window {title!r}")[0]
    click_page(env, main)


def serve_main(platform, app_env, path: str, html: str):
    """A page of the agency acme's panel, stored as the main agency the program opens on."""
    platform.serve_page(f"/e/acme/panel{path}", html)
    folder = data_dir(app_env)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", path, form="path"))
    return path, app_env


def start_on(kelvaro, platform, app_env, path: str, html: str, **env):
    """The program (with env added to its environment) with its main window on a page of the
    agency acme's panel."""
    serve_main(platform, app_env, path, html)
    return kelvaro(**env)


def has_title_bar(title: str) -> bool:
    frame = atspi.frames().get(title)
    return frame is not None and atspi.find(
        frame, lambda node: node.get_role() == Atspi.Role.DOCUMENT_WEB and node.get_name() == BAR) is not None


RECEIPT = ('<!doctype html><html lang="fa" dir="rtl"><head><meta charset="utf-8"><title>رسید</title></head>'
           '<body><h1>رسید پرداخت</h1><p>Receipt-7731</p></body></html>')


@pytest.mark.core
def test_a_receipt_window_is_the_pages_own_written_printed_and_closed_by_it(
        kelvaro, platform, app_env):
    printed = documents_folder(app_env) / "output.pdf"
    platform.hold("/close-receipt")
    script = f"""
      const receipt = window.open('', '_blank');
      note({{opened: receipt !== null}});
      receipt.document.write({json.dumps(RECEIPT)});
      receipt.document.close();
      note({{written: receipt.document.title}});
      receipt.print();
      fetch('/close-receipt').then(() => receipt.close());
    """
    run = start_on(kelvaro, platform, app_env, "/pay", page("پرداخت", script))
    click_on(app_env, "پرداخت")
    wait_until(lambda: {"opened": True} in platform.notes(), what="window.open to give the window")
    wait_until(lambda: {"written": "رسید"} in platform.notes(), what="the page to write into it")

    # print() asks the user with the toolkit's print dialog, modal over a window of the program;
    # the user prints to a file where the dialog proposes.
    dialog = wait_until(lambda: titled(app_env, "Print"), timeout=30, what="the print dialog")[0]
    assert "_NET_WM_STATE_MODAL" in xprop(app_env, dialog, "_NET_WM_STATE")
    owner = xprop(app_env, dialog, "WM_TRANSIENT_FOR")
    print_to_file()
    text = wait_until(lambda: printed.exists() and printed.read_bytes().rstrip().endswith(b"%%EOF")
                      and pdf_text(printed), timeout=30, what="the printed receipt")
    assert "Receipt-7731" in text

    # The receipt's page gives its window its title once print() has returned: the dialog was
    # over the receipt's own window.
    receipt = wait_until(lambda: titled(app_env, "رسید"), what="the receipt window")
    assert len(receipt) == 1 and titled(app_env, "پرداخت")
    assert f"window id # {hex(int(receipt[0]))}" in owner
    wait_until(lambda: has_title_bar("رسید"), timeout=30, what="the receipt window's title bar")
    # Its page runs in the opener's web process: the title bars' and the platform's, no other.
    assert len(web_processes(run.proc.pid)) == 2

    # The page closes the window it opened.
    platform.release("/close-receipt")
    wait_until(lambda: not titled(app_env, "رسید"), what="the receipt window to close")
    assert titled(app_env, "پرداخت") and run.proc.poll() is None


def documents_folder(env) -> pathlib.Path:
    """The user's documents folder as the desktop names it (user-dirs.dirs): where the print
    dialog proposes to write a printer's file, output.pdf."""
    folder = pathlib.Path(env["HOME"]) / "Documents"
    folder.mkdir()
    (pathlib.Path(env["XDG_CONFIG_HOME"]) / "user-dirs.dirs").write_text('XDG_DOCUMENTS_DIR="$HOME/Documents"\n')
    return folder


def print_to_file() -> None:
    """In the program's print dialog, as a screen reader's user does: the printer "Print to File"
    chosen in the list of printers, the file it proposes kept, and "Print" pressed."""
    dialog = wait_until(lambda: atspi.frames(role=Atspi.Role.DIALOG).get("Print"), timeout=30,
                        what="the print dialog to assistive technology")
    printers = wait_until(lambda: atspi.find(dialog, lambda node: node.get_role() == Atspi.Role.TABLE),
                          what="the dialog's list of printers")
    to_file = wait_until(lambda: atspi.find(printers, lambda node: node.get_role() == Atspi.Role.TABLE_CELL
                                            and node.get_name() == "Print to File"),
                         timeout=30, what="the printer 'Print to File' in the list")
    row = Atspi.Table.get_row_at_index(printers, to_file.get_index_in_parent())
    assert Atspi.Table.add_row_selection(printers, row)
    # The dialog takes "Print" only once it has the printer's options.
    go = wait_until(lambda: atspi.find(dialog, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON
                                       and node.get_name() == "Print"
                                       and node.get_state_set().contains(Atspi.StateType.SENSITIVE)),
                    timeout=30, what="the dialog's button 'Print' to take the printer")
    atspi.press(go)


def pdf_text(path) -> str:
    return subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True).stdout


def test_a_report_made_in_the_page_as_a_blob_opens_in_a_window_of_the_program(
        kelvaro, platform, app_env):
    report = """'<!doctype html><html lang="fa"><head><meta charset="utf-8"><title>گزارش ماه</title></head>' +
      '<body><h1>گزارش</h1><script>fetch(' + JSON.stringify(location.origin + '/__mock/note') +
      ', {method: "POST", body: JSON.stringify({report: document.title, at: location.protocol})})</scr' + 'ipt>' +
      '</body></html>'"""
    script = f"window.open(URL.createObjectURL(new Blob([{report}], {{type: 'text/html'}})));"
    run = start_on(kelvaro, platform, app_env, "/reports", page("گزارش‌ها", script))
    click_on(app_env, "گزارش‌ها")
    # The report's own script ran in it, at its blob: address.
    wait_until(lambda: {"report": "گزارش ماه", "at": "blob:"} in platform.notes(), timeout=30,
               what="the report's page")
    wait_until(lambda: titled(app_env, "گزارش ماه"), what="the report window")
    wait_until(lambda: has_title_bar("گزارش ماه"), timeout=30, what="the report window's title bar")
    assert titled(app_env, "گزارش‌ها") and run.proc.poll() is None


# Starts threads as the user until the system refuses one more, then says so and waits.
FILL_THE_USERS_THREADS = """
import sys, threading
threading.stack_size(65536)
hold = threading.Event()
try:
    while True:
        threading.Thread(target=hold.wait, daemon=True).start()
except RuntimeError:
    print("full", flush=True)
sys.stdin.read()
"""


def test_a_page_still_opens_a_window_when_the_program_may_start_no_more_threads(
        build_dir, own_user, platform, window_manager):
    """A window is built on the program's own loop: once the system lets the program start no
    further thread or process, a window the page opens still opens and nothing stops."""
    uid, env, wrapper = own_user
    if not wrapper:
        pytest.skip("needs root, to hold a user of the test's own to a number of threads")
    limit = ["prlimit", "--nproc=512", "--"]
    platform.serve_page("/e/acme/panel/second", page("دوم", ""))
    second = platform.agency_url("acme", "/second", form="path")
    serve_main(platform, env, "/first", page("اول", f"open({json.dumps(second)});"))
    home = pathlib.Path(env["HOME"])
    for path in [home, *home.rglob("*")]:
        os.chown(path, uid, uid)
    run = Program(build_dir, {**env, "KELVARO_ORIGIN": platform.origin}, [*limit, *wrapper])
    filler = None
    try:
        wait_until(lambda: titled(env, "اول"), what="main on its page")
        filler = subprocess.Popen([*limit, *wrapper, sys.executable, "-c", FILL_THE_USERS_THREADS],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert filler.stdout.readline() == "full\n"
        click_on(env, "اول")
        wait_until(lambda: titled(env, "دوم"), what="the window the page opened")
        assert run.proc.poll() is None, run.said()
    finally:
        run.stop()
        if filler is not None:
            filler.kill()
            filler.wait()
