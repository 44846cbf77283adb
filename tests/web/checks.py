"""What the page's tests share (tests/web/run.py runs them, several at once):
the checks and their record, the native program's runs and frame logs, and
the page's record of the host's events. Each test runs in a thread of its
own; its lines are kept together and printed when it ends."""

import html
import json
import os
import re
import subprocess
import threading
import time

NODE_ENV = {**os.environ, "NODE_PATH": "/usr/share/nodejs", "NODE_OPTIONS": "--no-experimental-fetch"}

results = []
_lock = threading.Lock()
_mine = threading.local()


def begin_test():
    """The lines the calling thread's test writes from now on, kept for it."""
    _mine.lines = []
    return _mine.lines


def note(text):
    """A line of the test's own (a figure beside its checks)."""
    lines = getattr(_mine, "lines", None)
    if lines is None:
        print(text, flush=True)
    else:
        lines.append(text)


def check(name, ok, detail=""):
    with _lock:
        results.append(bool(ok))
    note(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + detail))


def first_difference(a, b):
    la, lb = a.splitlines(), b.splitlines()
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return f"line {i + 1}: {x!r} != {y!r}"
    return f"{len(la)} lines against {len(lb)}"


def native_program(root):
    for name in ("morvademo", "demo"):
        path = os.path.join(root, "build", "release", name)
        if os.access(path, os.X_OK):
            return path
    raise RuntimeError("the native build is missing (tools/web.sh builds it)")


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)


def page_pre(dom, element):
    match = re.search(r'<pre id="' + element + r'"[^>]*>(.*?)</pre>', dom, re.S)
    # The element's text: the page may hold it in blocks of its own.
    return html.unescape(re.sub(r"<[^>]*>", "", match.group(1))) if match else None


def page_title(dom):
    match = re.search(r"<title>(.*?)</title>", dom, re.S)
    return html.unescape(match.group(1)) if match else None


_logs = {}
_logs_lock = threading.Lock()


def frame_log(native, work, name, options):
    """The native build's frame log of a plain run: its lines and the row
    heard at each FrameCount (the first graphics frame with it). Made once
    for the tests that ask for the same run."""
    with _logs_lock:
        if tuple(options) not in _logs:
            path = f"{work}/native-{name}.log"
            run([native, "--seed", "1", *options, "--frame-log", path])
            lines = open(path).read().splitlines()
            row_at = {}
            for fields in (line.split() for line in lines):
                if fields[1] == "G" and fields[3] != "-":
                    row_at.setdefault(int(fields[2]), int(fields[3]))
            _logs[tuple(options)] = (lines, row_at)
        return _logs[tuple(options)]


def in_step(row_at, frame_count, row):
    """The row heard at FrameCount is the virtual clock's, give or take the
    output's latency (the live row lags by up to two, or leads by one)."""
    virtual_row = row_at.get(frame_count)
    return virtual_row is not None and (virtual_row - row) % 64 in (63, 0, 1, 2)


def host_events(page, word):
    """The page's record of the host's events named `word`: [ms, fields]."""
    found = []
    for line in page.evaluate("morvademo.log"):
        fields = line.split()
        if fields[1] == word:
            found.append((int(fields[0]), fields[2:]))
    return found


def wait_event(page, word, count, timeout_s):
    expression = (f"window.morvademo !== undefined && "
                  f"morvademo.log.filter(l => l.split(' ')[1] === {json.dumps(word)}).length >= {count}")
    return page.wait_for(expression, timeout_s)


def same_frame_after_live_play(landed, plain):
    """A frame a jump reached after live play: R, mode, FrameCount, screen
    and palette are the plain run's, the row within two (the jump starts
    from the music as played, the output's latency ahead of the heard)."""
    a, b = landed.split(), plain.split()
    rows_near = a[3] == b[3] or ("-" not in (a[3], b[3]) and (int(a[3]) - int(b[3]) + 65) % 64 <= 2)
    return a[:3] == b[:3] and a[4:] == b[4:] and rows_near


def start_with_dialogue(page, server, query):
    """Opens the page and answers the set-up dialogue with Enter, a menu at
    a time (its Enter is the user gesture that lets the sound start); True
    once the sound runs and the music's row is known."""
    page.navigate(server.url(query))
    if not wait_event(page, "setup", 1, 30):
        return False
    for _ in range(6):
        presented = page.evaluate("morvademo.presented")
        page.press("Enter", "Enter", 13, 0.08)
        # The next menu drawn, or the dialogue done.
        page.wait_for(f"morvademo.presented > {presented} || "
                      "morvademo.log.filter(l => l.split(' ')[1] === 'setup').length >= 2", 5)
        if page.wait_for("morvademo.audioState() === 'running' && morvademo.row >= 0", 1.0):
            return True
    return False


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def wait_files(paths, timeout_s):
    """Whether all the files are there and whole (their size held for a
    moment), within the time."""
    deadline = time.monotonic() + timeout_s
    sizes = None
    while time.monotonic() < deadline:
        now = [os.path.getsize(p) if os.path.exists(p) else -1 for p in paths]
        if -1 not in now and now == sizes:
            return True
        sizes = now
        time.sleep(0.1)
    return False
