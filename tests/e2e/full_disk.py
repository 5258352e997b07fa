"""Small file systems of a test's own (tmpfs, mounted by root) that a test fills to the last
byte or the last inode, and that go when the test ends."""

from __future__ import annotations

import contextlib
import errno
import os
import pathlib
import subprocess

import pytest


@contextlib.contextmanager
def tmpfs(path: pathlib.Path, options: str):
    """A tmpfs at `path` (created if missing) with the mount options given, for the block."""
    if os.geteuid() != 0:
        pytest.skip("mounting a file system of the test's own needs root")
    path.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "kelvaro-test", str(path)], check=True)
    try:
        yield path
    finally:
        # Lazily, with whatever is mounted inside: a program the test started may still hold a
        # file there.
        subprocess.run(["umount", "--lazy", str(path)], check=False)


def bind(source: pathlib.Path, target: pathlib.Path):
    """`source` seen at `target` too (until the tmpfs that holds `target` goes)."""
    source.mkdir(parents=True, exist_ok=True)
    target.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "--bind", str(source), str(target)], check=True)


def fill_space(folder: pathlib.Path) -> pathlib.Path:
    """Writes a file in `folder` until no byte is left; answers the file."""
    filler = folder / "filler"
    with open(filler, "wb", buffering=0) as out:
        chunk = b"\0" * 4096
        while True:
            try:
                out.write(chunk)
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
                return filler


def fill_inodes(folder: pathlib.Path) -> list[pathlib.Path]:
    """Creates empty files in `folder` until no inode is left; answers them."""
    made = []
    while True:
        path = folder / f"filler-{len(made)}"
        try:
            path.touch()
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
            return made
        made.append(path)
