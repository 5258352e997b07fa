"""The page policy and the page-load hook on the real engine."""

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
    platform.go_offline()
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    # Long enough for the start page to go on and fail against the closed port.
    time.sleep(5)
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
