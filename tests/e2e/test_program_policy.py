"""The page policy and the page-load hook on the real engine."""

import pathlib
import subprocess
import urllib.parse

import pytest

from test_program_startup import data_dir, program  # noqa: F401  (the fixture)
from waiting import wait_until


def test_every_request_of_the_page_carries_the_programs_mark(program, platform):
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    request = platform.wait_for_request("/login/app")
    agent = request.headers["User-Agent"]
    assert agent.endswith(" KelvaroDesktop/0.6.2")
    assert agent.count(" KelvaroDesktop/") == 1


@pytest.mark.core
def test_an_unreachable_platform_page_goes_to_the_offline_page_and_back(program, platform):
    platform.go_offline(cut=True)
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    # The start page went on and its load was cut; only the offline page probes the health address.
    platform.wait_for_cut("/internal/health", timeout=60)
    assert platform.cut_requests()[0].path == "/login/app"
    platform.go_online()
    # Only the offline page probes the health address; it then returns to the failed page.
    health = platform.wait_for_request("/internal/health", timeout=60)
    platform.wait_for_request("/login/app", timeout=60)
    first = platform.recorded()[0]
    assert first.path.startswith("/internal/health")
    assert health.host == f"localhost:{platform.port}"


def test_a_finished_panel_page_is_remembered_as_the_signed_in_agency(program, platform, app_env):
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    address = platform.agency_url("acme", form="path")
    (folder / "main-agency.txt").write_text(address)
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    platform.wait_for_request("/e/acme/panel")
    signed_in = folder / "signed-in.txt"
    wait_until(signed_in.exists, what="the signed-in agency written down")
    assert signed_in.read_text().strip() == address


@pytest.mark.core
def test_a_rising_bell_count_badges_the_window_and_notifies(program, platform, app_env,
                                                           notifications):
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", form="path"))
    platform.set_count(0)
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    platform.wait_for_request("/e/acme/panel")
    plain = icon_of(app_env, window)
    # A count above zero puts the badge over the window's icon.
    platform.set_count(3)
    wait_until(lambda: icon_of(app_env, window) != plain, what="the badge over the window's icon")
    # A rise while the window is not focused tells the user; the first count never does.
    subprocess.run(["xdotool", "windowfocus", "--sync", "0"], env=app_env, check=False)
    platform.set_count(5)
    calls = notifications.wait_for("5 اعلان", timeout=60)
    assert "کلوارو" in calls
    # Back to zero: the plain icon again.
    platform.set_count(0)
    wait_until(lambda: icon_of(app_env, window) == plain, what="the plain icon again")


def icon_of(env, window) -> str:
    return subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=env, capture_output=True,
                          text=True).stdout


# ---- addresses of other programs ----

@pytest.fixture
def default_handler(app_env, tmp_path):
    """The user's default program for mailto: and tel: addresses. Returns a reader of the
    addresses it was given."""
    return default_program(app_env, tmp_path, ["mailto", "tel"])


def default_program(app_env, tmp_path, schemes=(), media_types=()):
    """Registers, through the test's XDG folders, the user's default program for the schemes and
    media types: it writes each address it is given to a file. Returns a reader of those lines."""
    record = tmp_path / "opened.txt"
    handler = tmp_path / "handler.sh"
    handler.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    handler.chmod(0o755)
    applications = pathlib.Path(app_env["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    kinds = "".join([*(f"x-scheme-handler/{scheme};" for scheme in schemes), *(f"{t};" for t in media_types)])
    (applications / "kelvaro-test-handler.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Test handler\nNoDisplay=true\n"
        f"Exec={handler} %u\nMimeType={kinds}\n")
    defaults = "".join(f"{kind}=kelvaro-test-handler.desktop\n" for kind in kinds.split(";") if kind)
    (pathlib.Path(app_env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
        "[Default Applications]\n" + defaults)
    return lambda: record.read_text().splitlines() if record.exists() else []


def open_in_panel(program, platform, app_env, page, **env):
    """Runs the program (with env added to its environment) with its main window on a test page
    inside the agency acme's panel."""
    folder = data_dir(app_env)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", page, form="path"))
    run = program(KELVARO_ORIGIN=platform.origin, **env)
    window = run.wait_for_window()
    platform.wait_for_request("/e/acme/panel" + page)
    platform.wait_for_request("/__mock/shell")  # its scripts ran
    return run, window


def click(env, window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                   env=env, check=True)


def page_requests(platform):
    return [r.path for r in platform.recorded() if not r.path.startswith("/__mock")]


BAR = 40  # the title bar above the page


def test_mail_and_telephone_links_go_to_the_default_handler_and_the_page_stays(
        program, platform, app_env, default_handler):
    run, window = open_in_panel(program, platform, app_env, "/links")
    pages = page_requests(platform)
    click(app_env, window, 300, BAR + 150)
    wait_until(lambda: default_handler() == ["mailto:info@example.org"], what="the mail link")
    click(app_env, window, 300, BAR + 300)
    wait_until(lambda: default_handler() == ["mailto:info@example.org", "tel:+982100000000"],
               what="the telephone link")
    assert page_requests(platform) == pages
    assert run.proc.poll() is None


def test_a_mail_link_no_program_takes_is_traced_in_the_debug_log(program, platform, app_env):
    # No program takes mail addresses in the test's folders: the opener fails, the user sees
    # nothing, and the failure is in the program's log for whoever asks for its debug messages.
    run, window = open_in_panel(program, platform, app_env, "/links",
                                G_MESSAGES_DEBUG="com.kelvaro.desktop")
    click(app_env, window, 300, BAR + 150)
    # GLib writes debug messages to standard output.
    said = wait_until(lambda: "cannot open mailto:" in run.said("stdout") and run.said("stdout"),
                      what="the opener's failure in the log")
    line = next(line for line in said.splitlines() if "cannot open mailto:" in line)
    assert "com.kelvaro.desktop-DEBUG: " in line, line
    assert "the system opener: cannot open mailto:info@example.org: " in line
    assert line.endswith(")") and "(framework/gtk/opener.cpp:" in line
    assert run.proc.poll() is None


# ---- the signed-in agency ----

def start_on_acme(program, platform, app_env, stored):
    """Runs the program with the agency acme's panel (path form) in the given stored files; answers
    the data folder once the panel page has finished and acme is the signed-in agency."""
    folder = data_dir(app_env)
    folder.mkdir(parents=True, exist_ok=True)
    for name in stored:
        (folder / name).write_text(platform.agency_url("acme", form="path"))
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    platform.wait_for_request("/e/acme/panel")
    wait_until(lambda: (folder / "signed-in.txt").exists(), what="acme to be the signed-in agency")
    return folder


def test_signing_out_of_the_signed_in_agency_forgets_it_and_goes_to_the_sign_in_page(
        program, platform, app_env):
    folder = start_on_acme(program, platform, app_env, ["signed-in.txt"])
    platform.send_to("/e/acme/panel/login")
    signed_out = platform.wait_for_request("/e/acme/panel/login")
    wait_until(lambda: not (folder / "signed-in.txt").exists(), what="the agency to be forgotten")
    sign_in = platform.wait_for_request("/login/app")
    assert sign_in.time > signed_out.time


def test_with_a_main_agency_signing_out_stays_on_the_agencys_sign_in_page(
        program, platform, app_env):
    folder = start_on_acme(program, platform, app_env, ["main-agency.txt"])
    platform.send_to("/e/acme/panel/login")
    platform.wait_for_request("/e/acme/panel/login")
    wait_until(lambda: not (folder / "signed-in.txt").exists(), what="the agency to be forgotten")
    # The page is still there to go on by itself.
    platform.send_to("/e/acme/panel/after")
    platform.wait_for_request("/e/acme/panel/after")
    assert not platform.recorded("/login/app")
    assert (folder / "main-agency.txt").exists()
