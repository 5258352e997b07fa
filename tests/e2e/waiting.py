"""Waiting for a condition the program brings about, never for a fixed time."""

import time


def wait_until(check, timeout=60, *, what, interval=0.1):
    """check()'s first true value; fails naming `what` when none comes within `timeout` s.

    `what` is required so that a test that times out says what it was waiting for."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}; last {value!r}")
        time.sleep(interval)
