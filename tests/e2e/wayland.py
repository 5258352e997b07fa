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
import random
import shutil
import subprocess
import tempfile

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from waiting import wait_until  # noqa: E402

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


class Compositor:
    """What the Wayland desktops below share: a runtime folder of their own, a socket in it that
    clients reach by its full path, and a log."""

    name = "compositor"

    def __init__(self, folder: pathlib.Path):
        self.folder = folder
        self.runtime = folder / "runtime"
        self.log = folder / f"{self.name}.log"
        self.proc: subprocess.Popen | None = None
        self.socket: pathlib.Path | None = None

    def _launch(self, command, env, user_wrapper=(), timeout=60.0) -> None:
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen([*user_wrapper, *command], env=env, stdout=log, stderr=subprocess.STDOUT,
                                         cwd=self.folder)

        def listening():
            sockets = sorted(p for p in self.runtime.glob("wayland-*") if not p.name.endswith(".lock"))
            if sockets and self.ready():
                return sockets[0]
            if self.proc.poll() is not None:
                raise AssertionError(f"{self.name} ended")
            return None

        try:
            self.socket = wait_until(listening, timeout, what=f"{self.name} listening", interval=0.05)
        except AssertionError:
            self.stop()
            pytest.fail(f"{self.name} did not come up: {self._log_text()}")

    def ready(self) -> bool:
        return True

    def stop(self) -> None:
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(30)

    def client_env(self, base: dict[str, str]) -> dict[str, str]:
        env = {k: v for k, v in base.items() if k not in ("DISPLAY", "NO_AT_BRIDGE", "GTK_A11Y")}
        env.update({"WAYLAND_DISPLAY": str(self.socket), "GDK_BACKEND": "wayland"})
        return env

    def _log_text(self) -> str:
        return self.log.read_text(errors="replace") if self.log.exists() else "(no log)"


class Weston(Compositor):
    """One headless Weston. Its socket lives in a private runtime folder of its own; clients
    reach it by the socket's full path, so their own XDG_RUNTIME_DIR stays theirs."""

    name = "weston"
    SOCKET_NAME = "wayland-kelvaro-test"

    def __init__(self, folder: pathlib.Path, width: int = 1600, height: int = 1000):
        super().__init__(folder)
        self.width, self.height = width, height

    def start(self) -> "Weston":
        if not shutil.which("weston"):
            pytest.fail("weston is missing: run scripts/deps")
        self.runtime.mkdir(parents=True, exist_ok=True)
        self.runtime.chmod(0o700)
        config = self.folder / "weston.ini"
        config.write_text(WESTON_INI)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = str(self.runtime)
        self._launch(["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.SOCKET_NAME}",
                      f"--width={self.width}", f"--height={self.height}", f"--config={config}", "--idle-time=0",
                      # the screenshooter's protocol is offered only with --debug
                      "--debug"], env)
        return self

    def screenshot(self, dest: pathlib.Path) -> "Screenshot":
        """What the output shows now, saved as PNG at `dest`."""
        # The screenshooter names its file after the current second in the folder it runs in:
        # a fresh folder per shot keeps two shots in one second apart.
        with tempfile.TemporaryDirectory(dir=self.folder) as shot_dir:
            env = self.client_env(dict(os.environ))
            done = subprocess.run(["weston-screenshooter"], cwd=shot_dir, env=env,
                                  capture_output=True, text=True, timeout=60)
            shots = list(pathlib.Path(shot_dir).glob("*.png"))
            if done.returncode != 0 or len(shots) != 1:
                raise AssertionError(f"weston-screenshooter failed: {done.stderr}")
            shutil.move(str(shots[0]), dest)
        return Screenshot(dest)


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



class Sway(Compositor):
    """sway on its headless backend with the pixman renderer. sway refuses to run as root, so
    under root it runs as a user id of the test's own, in folders that user owns. Its clients are
    told of it as sway tells the programs it starts: SWAYSOCK, the path of its control socket."""

    name = "sway"

    def __init__(self, folder: pathlib.Path, width: int = 1600, height: int = 1000, scale: float = 1,
                 extra_config: str = ""):
        if os.getuid() == 0:
            # The user sway runs as must reach its folder: none under the test's own, which only
            # root may enter.
            folder = pathlib.Path(tempfile.mkdtemp(prefix="kelvaro-sway-"))
        super().__init__(folder)
        self.width, self.height = width, height
        home = folder / "home"
        for path in (self.runtime, home):
            path.mkdir(parents=True, exist_ok=True)
        self.runtime.chmod(0o700)
        config = folder / "sway.config"
        config.write_text(f"output HEADLESS-1 resolution {width}x{height} position 0 0 scale {scale}\n"
                          "default_border none\ndefault_floating_border none\nxwayland disable\n" + extra_config)
        wrapper = ()
        if os.getuid() == 0:
            uid = random.randrange(100_000, 2**31)
            for path in (folder, self.runtime, home):
                os.chown(path, uid, uid)
            wrapper = ("setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
               "XDG_RUNTIME_DIR": str(self.runtime), "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        self._launch(["sway", "--config", str(config)], env, wrapper)

    def stop(self) -> None:
        super().stop()
        if os.getuid() == 0:
            shutil.rmtree(self.folder, ignore_errors=True)

    @property
    def control_socket(self) -> pathlib.Path | None:
        found = sorted(self.runtime.glob("sway-ipc.*.sock"))
        return found[0] if found else None

    def ready(self) -> bool:
        return self.control_socket is not None and subprocess.run(
            ["swaymsg", "-s", str(self.control_socket), "-t", "get_version"], capture_output=True,
            timeout=60).returncode == 0

    def client_env(self, base: dict[str, str]) -> dict[str, str]:
        return dict(super().client_env(base), SWAYSOCK=str(self.control_socket))

    def screenshot(self, dest: pathlib.Path) -> "Screenshot":
        subprocess.run(["grim", str(dest)], env=self.client_env(dict(os.environ)), check=True, timeout=60)
        return Screenshot(dest)


class NestedMutter(Compositor):
    """GNOME's compositor as a Wayland display server nested in an X display of its own (Xvfb),
    without Xwayland. What its clients show is drawn into its window on that X display, so a
    screenshot of the X screen is a screenshot of the Wayland desktop."""

    name = "mutter"

    def __init__(self, folder: pathlib.Path, width: int = 1600, height: int = 1000):
        super().__init__(folder)
        from x11 import Xvfb  # noqa: PLC0415  (only this desktop needs an X display)
        self.width, self.height = width, height
        self.runtime.mkdir(parents=True, exist_ok=True)
        self.runtime.chmod(0o700)
        self.screen = Xvfb(width, height)
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY",)}
        env.update({"DISPLAY": self.screen.name, "XDG_RUNTIME_DIR": str(self.runtime), "HOME": str(folder),
                    "MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{width}x{height}"})
        self._launch(["mutter", "--nested", "--wayland", "--no-x11", "--wayland-display=wayland-kelvaro"], env)

    def stop(self) -> None:
        super().stop()
        self.screen.close()

    def screenshot(self, dest: pathlib.Path) -> "Screenshot":
        subprocess.run(["import", "-window", "root", str(dest)], env=dict(os.environ, DISPLAY=self.screen.name),
                       check=True, timeout=60)
        return Screenshot(dest)
