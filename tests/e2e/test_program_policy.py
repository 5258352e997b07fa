"""The page policy and the page-load hook on the real engine."""

import subprocess
import time
import urllib.parse

from test_program_startup import data_dir, program  # noqa: F401  (the fixture)


def test_every_request_of_the_page_carries_the_programs_mark(program, platform):
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    request = platform.wait_for_request("/login/app")
    agent = request.headers["User-Agent"]
    assert agent.endswith(" KelvaroDesktop/0.6.2")
    assert agent.count(" KelvaroDesktop/") == 1


def test_an_unreachable_platform_page_goes_to_the_offline_page_and_back(program, platform):
    platform.go_offline(cut=True)
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    # The start page went on and its load was cut; only the offline page probes the health address.
    platform.wait_for_cut("/internal/health", timeout=30)
    assert platform.cut_requests()[0].path == "/login/app"
    platform.go_online()
    # Only the offline page probes the health address; it then returns to the failed page.
    health = platform.wait_for_request("/internal/health", timeout=20)
    platform.wait_for_request("/login/app", timeout=20)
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
    deadline = time.monotonic() + 15
    while not signed_in.exists() and time.monotonic() < deadline:
        time.sleep(0.1)
    assert signed_in.read_text().strip() == address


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
    deadline = time.monotonic() + 15
    while icon_of(app_env, window) == plain and time.monotonic() < deadline:
        time.sleep(0.2)
    assert icon_of(app_env, window) != plain
    # A rise while the window is not focused tells the user; the first count never does.
    subprocess.run(["xdotool", "windowfocus", "--sync", "0"], env=app_env, check=False)
    platform.set_count(5)
    calls = notifications.wait_for("5 اعلان", timeout=20)
    assert "کلوارو" in calls
    # Back to zero: the plain icon again.
    platform.set_count(0)
    deadline = time.monotonic() + 15
    while icon_of(app_env, window) != plain and time.monotonic() < deadline:
        time.sleep(0.2)
    assert icon_of(app_env, window) == plain


def icon_of(env, window) -> str:
    return subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=env, capture_output=True,
                          text=True).stdout
