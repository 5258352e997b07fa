"""The Debian package, made by scripts/package from this build's program: what it holds and says
of itself, and that it installs and its program starts from where it installed."""

from __future__ import annotations

import configparser
import os
import pathlib
import re
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ.get("KELVARO_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))
from waiting import wait_until  # noqa: E402
from x11 import Xvfb  # noqa: E402

APP_ID = "com.kelvaro.desktop"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


@pytest.fixture(scope="module")
def deb(tmp_path_factory) -> pathlib.Path:
    build = os.environ.get("KELVARO_BUILD_DIR")
    if not build:
        pytest.fail("KELVARO_BUILD_DIR is not set: run the package test through ctest")
    out = tmp_path_factory.mktemp("package")
    # With lintian: an error of its fails the build of the package.
    done = subprocess.run([str(SOURCE / "scripts" / "package"), "--build-dir", build, "--out", str(out), "--lintian"],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return pathlib.Path(done.stdout.strip().splitlines()[-1])


def field(deb, name):
    return subprocess.run(["dpkg-deb", "--field", str(deb), name], capture_output=True, text=True,
                          check=True).stdout.strip()


def test_the_package_is_named_after_the_programs_name_and_version_and_depends_on_what_it_links(deb):
    assert deb.name == "kelvaro-desktop_0.6.2_amd64.deb"
    assert (field(deb, "Package"), field(deb, "Version"), field(deb, "Architecture")) == \
        ("kelvaro-desktop", "0.6.2", "amd64")
    depends = {re.split(r"[ (]", d.strip())[0] for d in field(deb, "Depends").split(",")}
    assert {"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libnotify4", "libicu72", "libbrotli1"} <= depends
    # The dictionaries of the spell checking, which works without them.
    assert field(deb, "Recommends") == "myspell-fa, hunspell-en-us"


def test_the_package_holds_the_program_its_desktop_entry_metainfo_and_icons(deb):
    listing = subprocess.run(["dpkg-deb", "--contents", str(deb)], capture_output=True, text=True,
                             check=True).stdout.splitlines()
    files = {line.split()[-1].lstrip(".") for line in listing if not line.startswith("d")}
    icons = {f"/usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    assert files == {"/usr/bin/kelvaro-desktop", f"/usr/share/applications/{APP_ID}.desktop",
                     f"/usr/share/metainfo/{APP_ID}.metainfo.xml", f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                     "/usr/share/doc/kelvaro-desktop/copyright", "/usr/share/doc/kelvaro-desktop/changelog.gz", *icons}
    modes = {line.split()[-1].lstrip("."): (line.split()[0], line.split()[1]) for line in listing}
    assert modes["/usr/bin/kelvaro-desktop"] == ("-rwxr-xr-x", "root/root")


@pytest.fixture
def installed(deb, tmp_path) -> pathlib.Path:
    """A throwaway root with its own package database, the package installed into it by dpkg."""
    root = tmp_path / "root"
    admin = root / "var/lib/dpkg"
    for folder in (admin / "info", admin / "updates"):
        folder.mkdir(parents=True)
    (admin / "status").touch()
    # The libraries it depends on are the machine's; this root's own database has none of them.
    done = subprocess.run(["dpkg", f"--instdir={root}", f"--admindir={admin}", "--force-depends",
                           "--force-not-root", "--install", str(deb)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return root


def test_the_installed_desktop_entry_starts_the_installed_program_and_names_an_installed_icon(installed, tmp_path):
    entry = configparser.ConfigParser(interpolation=None, strict=False)
    entry.optionxform = str
    entry.read(installed / f"usr/share/applications/{APP_ID}.desktop", encoding="utf-8")
    program = installed / "usr/bin" / entry["Desktop Entry"]["Exec"].split()[0]
    assert program.is_file() and os.access(program, os.X_OK)
    icon = entry["Desktop Entry"]["Icon"]
    assert all((installed / f"usr/share/icons/hicolor/{n}x{n}/apps/{icon}.png").is_file() for n in ICON_SIZES)

    # Started on a display of its own with folders of its own, it opens its window.
    screen = Xvfb(1280, 900)
    home = tmp_path / "home"
    env = {"PATH": os.environ["PATH"], "DISPLAY": screen.name, "HOME": str(home), "LANG": "C.UTF-8",
           "XDG_CONFIG_HOME": str(home / ".config"), "XDG_DATA_HOME": str(home / ".local/share"),
           "XDG_CACHE_HOME": str(home / ".cache"), "XDG_RUNTIME_DIR": str(tmp_path / "runtime"),
           "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1", "KELVARO_ORIGIN": "http://localhost:9"}
    (tmp_path / "runtime").mkdir(mode=0o700)
    run = subprocess.Popen([str(program)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        def window():
            assert run.poll() is None, f"the program ended with {run.returncode}: {run.stderr.read()}"
            return subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", f"^{APP_ID}$"], env=env,
                                  capture_output=True, text=True).stdout.split()
        wait_until(window, timeout=60, what="the installed program's window")
    finally:
        run.kill()
        run.wait(30)
        screen.close()
