"""The program's web processes as the system lists them, for tests that end one as a crash would."""

from __future__ import annotations

import os
import pathlib
import signal

WEB_PROCESS = "WebKitWebProcess"


def _stat(pid: int) -> list[str] | None:
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None


def _name(pid: int) -> str:
    try:
        return pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode().rsplit("/", 1)[-1]
    except OSError:
        return ""


def web_processes(program: int) -> list[int]:
    """The program's web processes, oldest first. The main window's title bar is made before its
    page, so the first is the title bars' own."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        fields = _stat(int(entry.name))
        # Field 4 is the parent, field 22 the start time (here counted from the state, field 3).
        if fields is None or int(fields[1]) != program or _name(int(entry.name)) != WEB_PROCESS:
            continue
        found.append((int(fields[19]), int(entry.name)))
    return [pid for _, pid in sorted(found)]


def crash(pid: int) -> None:
    """Ends the process at once, as a crash or the system's out-of-memory killer would."""
    os.kill(pid, signal.SIGKILL)
