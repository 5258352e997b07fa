"""A development origin whose pages the gate refuses the page commands: the one line the program
writes at start, and none for localhost, whose pages get them."""

import pytest

from test_program_startup import program  # noqa: F401  (the fixture)

TOLD = "kelvaro-desktop: the pages of {origin} may not call the program's commands"


@pytest.mark.parametrize("host, told", [("127.0.0.1", True), ("localhost", False)])
def test_an_origin_without_page_commands_is_told_of_once_at_start(program, platform, host, told):
    origin = f"http://{host}:{platform.port}/"
    run = program(KELVARO_ORIGIN=origin)
    run.wait_for_window()
    platform.wait_for_request("/login/app")
    run.stop()
    lines = [line for line in run.proc.stderr.read().splitlines() if line.startswith("kelvaro-desktop:")]
    assert len(lines) == (1 if told else 0), lines
    if told:
        assert lines[0].startswith(TOLD.format(origin=origin)), lines[0]
        assert "http://localhost:PORT" in lines[0]
