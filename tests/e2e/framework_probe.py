"""Drives `framework_probe` (built from probe/): the framework with the real engine, set up by a
JSON description and steered by actions, reporting what happens as events."""
import json
import pathlib
import subprocess
import threading
import time

PERMISSIVE = ("default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
              "connect-src 'self' http:")
EVERYONE = [{"webviews": ["*"]}]


def executable(build_dir: pathlib.Path) -> pathlib.Path:
    return build_dir / "tests" / "e2e" / "probe" / "framework_probe"


def page(body, head=""):
    return {"text": f"<!doctype html><html><head>{head}</head><body>{body}</body></html>"}


class Probe:
    """The probe program: config on its first stdin line, actions after, events as JSON lines."""

    def __init__(self, build_dir, env, config):
        self.proc = subprocess.Popen([str(executable(build_dir))], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
        self.events, self.cond, self.next_id = [], threading.Condition(), 0
        threading.Thread(target=self._read, daemon=True).start()
        self._send(config)

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.events.append(json.loads(line))
                self.cond.notify_all()

    def _send(self, message):
        self.proc.stdin.write(json.dumps(message) + "\n")
        self.proc.stdin.flush()

    def wait_for(self, predicate, *, what, timeout=60):
        """The first event, of all seen so far, that matches; fails naming `what` when none comes
        within `timeout` s or the probe ends without one."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for event in self.events:
                    if predicate(event):
                        return event
                left = deadline - time.monotonic()
                # An ended probe may still have events in the pipe: give them a moment to arrive.
                if left <= 0 or self.proc.poll() is not None and not self.cond.wait(0.2):
                    ended = self.proc.poll() is not None
                    raise AssertionError(f"timed out waiting for {what}; saw {self.events}; stderr "
                                         f"{self.proc.stderr.read() if ended else ''}")
                self.cond.wait(min(left, 0.5))

    def event(self, name, **fields):
        return self.wait_for(lambda e: e["event"] == name and all(e.get(k) == v for k, v in fields.items()),
                             what=f"the event {name!r} with {fields}")

    def report(self, **fields):
        """A report from a page holding every field named; `...` as a value matches any value."""
        return self.wait_for(lambda e: e["event"] == "report" and all(k in e["args"] for k in fields) and
                             all(e["args"][k] == v for k, v in fields.items() if v is not ...),
                             what=f"a report with {fields}")

    def act(self, op, **args):
        self.next_id += 1
        n = self.next_id
        self._send({"id": n, "op": op, **args})
        return self.wait_for(lambda e: e["event"] == "result" and e["id"] == n,
                             what=f"the result of {op} {args}")

    def ask(self, op, **args):
        """Sends an operation whose answer is not awaited: one that may end the process before it
        prints the answer."""
        self.next_id += 1
        self._send({"id": self.next_id, "op": op, **args})

    def request_exit(self, code=0):
        """Asks the loop to end."""
        self.ask("exit", code=code)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(30)
