"""A Wayland desktop for the end-to-end tests: Weston's headless backend with its pixman renderer,
in a runtime folder of its own, and what a test needs to see it (screenshots).

A test module moves every program it starts onto the test's own Weston by importing the fixture
and narrowing app_env:

    from wayland import weston  # noqa: F401  (the fixture)

    @pytest.fixture
    def app_env(app_env, weston):
        return weston.client_env(app_env)

The programs then have no X display at all (nothing can fall back to X11), WAYLAND_DISPLAY is the
socket's full path and GDK_BACKEND=wayland. Weston's headless backend has no input devices, so
tests act on windows the way assistive technology does (atspi.py); that environment therefore
keeps the toolkit's accessibility bridge on.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

# The desktop's own colour, so a screenshot tells the desktop from a window.
DESKTOP_RGB = (0x33, 0x66, 0x99)
WESTON_INI = f"""\
[core]
idle-time=0
require-input=false

[shell]
panel-position=none
background-color=0xff{DESKTOP_RGB[0]:02x}{DESKTOP_RGB[1]:02x}{DESKTOP_RGB[2]:02x}
locking=false
animation=none
startup-animation=none
"""


class Weston:
    """One headless Weston. Its socket lives in a private runtime folder of its own; clients
    reach it by the socket's full path, so their own XDG_RUNTIME_DIR stays theirs."""

    SOCKET_NAME = "wayland-kelvaro-test"

    def __init__(self, folder: pathlib.Path, width: int = 1600, height: int = 1000):
        self.folder = folder
        self.width, self.height = width, height
        self.runtime = folder / "runtime"
        self.log = folder / "weston.log"
        self.proc: subprocess.Popen | None = None

    @property
    def socket(self) -> pathlib.Path:
        return self.runtime / self.SOCKET_NAME

    def start(self, timeout: float = 20.0) -> "Weston":
        if not shutil.which("weston"):
            pytest.fail("weston is missing: run scripts/deps")
        self.runtime.mkdir(parents=True, exist_ok=True)
        self.runtime.chmod(0o700)
        config = self.folder / "weston.ini"
        config.write_text(WESTON_INI)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = str(self.runtime)
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.SOCKET_NAME}",
             f"--width={self.width}", f"--height={self.height}", f"--config={config}", "--idle-time=0",
             # the screenshooter's protocol is offered only with --debug
             "--debug", f"--log={self.log}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while not self.socket.exists():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                pytest.fail(f"weston did not come up: {self._log_text()}")
            time.sleep(0.05)
        return self

    def stop(self) -> None:
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)

    def client_env(self, base: dict[str, str]) -> dict[str, str]:
        """`base` for a client of this compositor only: no X display, GDK on Wayland."""
        env = {k: v for k, v in base.items() if k not in ("DISPLAY", "NO_AT_BRIDGE", "GTK_A11Y")}
        env.update({"WAYLAND_DISPLAY": str(self.socket), "GDK_BACKEND": "wayland"})
        return env

    def screenshot(self, dest: pathlib.Path) -> "Screenshot":
        """What the output shows now, saved as PNG at `dest`."""
        # The screenshooter names its file after the current second in the folder it runs in:
        # a fresh folder per shot keeps two shots in one second apart.
        with tempfile.TemporaryDirectory(dir=self.folder) as shot_dir:
            env = self.client_env(dict(os.environ))
            done = subprocess.run(["weston-screenshooter"], cwd=shot_dir, env=env,
                                  capture_output=True, text=True, timeout=30)
            shots = list(pathlib.Path(shot_dir).glob("*.png"))
            if done.returncode != 0 or len(shots) != 1:
                raise AssertionError(f"weston-screenshooter failed: {done.stderr}")
            shutil.move(str(shots[0]), dest)
        return Screenshot(dest)

    def _log_text(self) -> str:
        return self.log.read_text(errors="replace") if self.log.exists() else "(no log)"


class Screenshot:
    """A PNG's pixels, read with GdkPixbuf."""

    def __init__(self, path: pathlib.Path):
        self.path = path
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(path))
        self.width, self.height = pixbuf.get_width(), pixbuf.get_height()
        self._channels = pixbuf.get_n_channels()
        self._stride = pixbuf.get_rowstride()
        self._bytes = pixbuf.get_pixels()

    def at(self, x: int, y: int) -> tuple[int, ...]:
        """(red, green, blue) or (red, green, blue, alpha) of one pixel."""
        start = y * self._stride + x * self._channels
        return tuple(self._bytes[start:start + self._channels])

    def rgb(self, x: int, y: int) -> tuple[int, int, int]:
        return self.at(x, y)[:3]


@pytest.fixture
def weston(tmp_path):
    """A headless Weston of 1600 x 1000 for this test."""
    folder = tmp_path / "weston"
    folder.mkdir()
    compositor = Weston(folder).start()
    yield compositor
    compositor.stop()

