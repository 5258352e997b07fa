"""Fixtures for the end-to-end tests: a real X display, a private session bus with a notification
service on it, per-test home and XDG folders, and the mock platform server.

The suite runs inside `dbus-run-session` (see CMakeLists.txt), so DBUS_SESSION_BUS_ADDRESS is a
private bus that ends with the run. Xvfb is started here once per session.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from framework_probe import Probe  # noqa: E402
from mock_platform import Platform  # noqa: E402
from waiting import wait_until  # noqa: E402
from x11 import Xvfb  # noqa: E402

NOTIFY_BUS = "org.freedesktop.Notifications"
NOTIFY_PATH = "/org/freedesktop/Notifications"
MOCK_IFACE = "org.freedesktop.DBus.Mock"


def pytest_configure(config):
    config.addinivalue_line("markers", "core: a core test, run against the sanitizer build too")


@pytest.fixture(autouse=True)
def no_sanitizer_report():
    """Against the sanitizer build: a report that any program wrote during the test fails it."""
    folder = os.environ.get("KELVARO_SANITIZER_REPORTS")
    if not folder:
        yield
        return
    reports = pathlib.Path(folder)
    reports.mkdir(parents=True, exist_ok=True)
    before = set(reports.iterdir())
    yield
    written = sorted(set(reports.iterdir()) - before)
    assert not written, "\n".join(path.read_text(errors="replace") for path in written)


@pytest.fixture(scope="session")
def build_dir() -> pathlib.Path:
    path = os.environ.get("KELVARO_BUILD_DIR")
    if not path:
        pytest.fail("KELVARO_BUILD_DIR is not set: run the end-to-end tests through ctest")
    return pathlib.Path(path)


@pytest.fixture(scope="session")
def display():
    """A virtual X display for the whole run; yields its DISPLAY value."""
    if not shutil.which("Xvfb"):
        pytest.fail("Xvfb is missing: run scripts/deps")
    screen = Xvfb(1920, 1080)
    yield screen.name
    screen.close()


@pytest.fixture(scope="session")
def session_bus(tmp_path_factory) -> str:
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    if not address:
        pytest.fail("no private session bus: run the end-to-end tests under dbus-run-session")
    # Services the bus starts (the accessibility bus among them) put their sockets in a runtime
    # folder of this run, not in the user's cache folder that every other run shares.
    runtime = tmp_path_factory.mktemp("session-runtime")
    runtime.chmod(0o700)
    _gdbus("call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
           "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.UpdateActivationEnvironment",
           f"{{'XDG_RUNTIME_DIR': '{runtime}'}}")
    return address


@pytest.fixture(scope="session")
def notification_service(session_bus):
    """The notification daemon template of python-dbusmock, on the private bus, for the run."""
    service = subprocess.Popen(
        [sys.executable, "-m", "dbusmock", "--session", "--template", "notification_daemon"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: _bus_has_name(NOTIFY_BUS), what="the mock notification service on the bus")
    except AssertionError:
        service.kill()
        raise
    yield Notifications()
    service.terminate()
    service.wait(timeout=60)


@pytest.fixture
def notifications(notification_service):
    """The notification service with its record of calls emptied for this test."""
    notification_service.clear()
    return notification_service


@pytest.fixture
def app_env(display, session_bus, tmp_path) -> dict[str, str]:
    """The environment a launched program gets: the display, the private bus, and fresh folders."""
    home = tmp_path / "home"
    folders = {
        "HOME": home,
        "XDG_CONFIG_HOME": home / ".config",
        "XDG_DATA_HOME": home / ".local/share",
        "XDG_CACHE_HOME": home / ".cache",
        "XDG_RUNTIME_DIR": tmp_path / "runtime",
    }
    for folder in folders.values():
        folder.mkdir(parents=True, exist_ok=True)
    folders["XDG_RUNTIME_DIR"].chmod(0o700)
    env = {k: v for k, v in os.environ.items() if k not in ("KELVARO_ORIGIN", "WAYLAND_DISPLAY")}
    env.update({k: str(v) for k, v in folders.items()})
    env.update({
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": session_bus,
        "GDK_BACKEND": "x11",
        "NO_AT_BRIDGE": "1",
        "GTK_A11Y": "none",
        "LANG": "C.UTF-8",
    })
    return env


@pytest.fixture
def probe(build_dir, app_env):
    """Starts framework probes, each once it is ready, and ends those still running after the test.
    A probe runs with the test's environment unless given another."""
    started = []

    def start(config, env=None):
        p = Probe(build_dir, env or app_env, config)
        started.append(p)
        p.event("ready")
        return p

    yield start
    for p in started:
        p.close()


@pytest.fixture
def platform():
    """The mock platform on 127.0.0.1 with an ephemeral port; .origin is http://localhost:PORT."""
    with Platform() as server:
        yield server


class Notifications:
    """Reads and clears the calls the mock notification service received."""

    def calls(self) -> list[str]:
        out = _gdbus("call", "--session", "--dest", NOTIFY_BUS, "--object-path", NOTIFY_PATH,
                     "--method", f"{MOCK_IFACE}.GetMethodCalls", "Notify")
        return [line for line in out.splitlines() if line.strip()]

    def wait_for(self, text: str, timeout: float = 60.0) -> str:
        """Every call received so far, once one holds `text`."""
        def holding():
            out = "\n".join(self.calls())
            return out if text in out else None

        return wait_until(holding, timeout, what=f"a notification holding {text!r}")

    def clear(self) -> None:
        _gdbus("call", "--session", "--dest", NOTIFY_BUS, "--object-path", NOTIFY_PATH,
               "--method", f"{MOCK_IFACE}.ClearCalls")


def _gdbus(*args: str) -> str:
    return subprocess.run(["gdbus", *args], check=True, capture_output=True, text=True,
                          timeout=60).stdout


def _bus_has_name(name: str) -> bool:
    try:
        out = _gdbus("call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                     "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name)
    except subprocess.CalledProcessError:
        return False
    return "true" in out
