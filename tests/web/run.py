"""The page's tests (tools/web.sh --test runs them after building):

  - the wasm build under node writes the frame log and the WAV of the native
    build, byte for byte (against tests/golden/ and against the native
    program's WAV of the same run);
  - in headless Chromium the page's virtual clock gives the same frame logs
    (whole runs and one scene), and a bad parameter or a user's data
    directory with a missing file or a picture cut short stops with the
    command line's text and code; with ?no-setup a click starts the sound;
  - a live run in Chromium: the set-up dialogue's Enter starts the sound,
    frames are presented, the music is heard and its row moves on, Esc ends
    the scene on screen, and nothing is reported on the console;
  - the watching keys live: ?scenes= and ?start= land on the virtual
    clock's frame at once, pause holds the clock, the row and the picture,
    skip lands on the next scene's first picture, back starts a fresh run
    at the scene with the volume kept, the volume keys set the gain, and
    none of these keys reaches the PC;
  - the player (player.py, offline.py): taps on a phone, the position
    slider, links, the Media Session and manifest, the looks, a freeze, the
    offline copy and its cache rule, the size, the screenshots.

Prints one line per test and "N passed, N failed"; exits 1 on a failure."""

import argparse
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import offline  # noqa: E402
import player  # noqa: E402

NODE_ENV = {**os.environ, "NODE_PATH": "/usr/share/nodejs", "NODE_OPTIONS": "--no-experimental-fetch"}

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + detail), flush=True)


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
    return html.unescape(match.group(1)) if match else None


def page_title(dom):
    match = re.search(r"<title>(.*?)</title>", dom, re.S)
    return html.unescape(match.group(1)) if match else None


def test_node(root, work, native):
    node_js = os.path.join(root, "build", "wasm", "morvademo-node.js")
    data = os.path.join(root, "build", "release", "data")
    golden = os.path.join(root, "tests", "golden")
    for pace, wav_reference in (("none", "native"), ("period", "golden")):
        log_native, wav_native = f"{work}/native-{pace}.log", f"{work}/native-{pace}.wav"
        log_node, wav_node = f"{work}/node-{pace}.log", f"{work}/node-{pace}.wav"
        options = ["--seed", "1", "--pace", pace, "--data", data]
        node = run(["node", node_js, *options, "--frame-log", log_node, "--wav", wav_node], env=NODE_ENV)
        if node.returncode != 0:
            check(f"node: whole run, pace {pace}", False, f"exit {node.returncode}: {node.stderr.strip()}")
            continue
        log = open(log_node).read()
        expected = open(f"{golden}/seed1-pace-{pace}.log").read()
        check(f"node: whole run, pace {pace}: the golden frame log", log == expected,
              first_difference(log, expected))
        wav = open(wav_node, "rb").read()
        if wav_reference == "native":
            run([native, *options, "--frame-log", log_native, "--wav", wav_native])
            check(f"node: whole run, pace {pace}: the native build's WAV",
                  wav == open(wav_native, "rb").read(), f"{len(wav)} bytes")
        else:
            crc, size = open(f"{golden}/seed1-pace-{pace}.wav.crc").read().split()
            got = f"{zlib.crc32(wav):08x} {len(wav)}"
            check(f"node: whole run, pace {pace}: the golden WAV", got == f"{crc} {size}",
                  f"{got} against {crc} {size}")


def test_page_virtual(root, work, native, server):
    golden = os.path.join(root, "tests", "golden")
    esc_log = f"{work}/native-mask-esc.log"
    run([native, "--seed", "7", "--scenes", "mask,light", "--hold-esc", "3300-3305", "--frame-log", esc_log])
    cases = [
        ("whole run, pace none", "?virtual=1&seed=1&pace=none", f"{golden}/seed1-pace-none.log"),
        ("whole run, pace period", "?virtual=1&seed=1", f"{golden}/seed1-pace-period.log"),
        # A flag given a value, as people write it (no-setup=1), is the flag.
        ("scenes=torus", "?virtual=1&seed=1&scenes=torus&frame-log=1&no-setup=1", f"{golden}/seed1-torus.log"),
        ("seed 7, two scenes, Esc held", "?frame-log=1&seed=7&scenes=mask,light&hold-esc=3300-3305", esc_log),
    ]
    for name, query, expected_path in cases:
        dom = browser.dump_dom(server.url(query), 600000)
        log = page_pre(dom, "frame-log") or ""
        expected = open(expected_path).read()
        check(f"page, virtual clock: {name}: the frame log", log == expected, first_difference(log, expected))
        check(f"page, virtual clock: {name}: the title", page_title(dom) == "exit 0", repr(page_title(dom)))

    # A bad parameter: the program's message in the address's words (the
    # option named as a parameter) and the address's parameters in place of
    # the command line's usage, exit 64.
    bad = [("seed=x", run([native, "--seed", "x"]).stderr.splitlines()[0].replace("--seed", "seed")),
           ("look=green", "morvademo: look wants sharp or crt")]
    for query, expected in bad:
        dom = browser.dump_dom(server.url(f"?virtual=1&{query}"), 60000)
        messages = (page_pre(dom, "messages") or "").splitlines()
        check(f"page: a bad parameter, {query}: exit 64", page_title(dom) == "exit 64", repr(page_title(dom)))
        check(f"page: a bad parameter, {query}: the program's message, then the address's parameters",
              messages[:2] == [expected, "address parameters (?name=value&name=value...):"]
              and any(line.startswith("  seed=N ") for line in messages)
              and any(line.startswith("  look=sharp|crt ") for line in messages)
              and not any("--" in line for line in messages), "\n".join(messages))


def test_user_data(root, work, native, server):
    """?no-setup: the sound waits for a user gesture, and a click on the
    screen is one. Then a user's own data directories through the file
    picker: the first, picked while a live run plays, with the torus object
    missing (the run in progress ends); the second, picked once that run has
    stopped, with the environment map cut short. Each new run stops with
    the command line's line on standard error and its exit code, leaves the
    text screen showing, and the page reports no error of its own."""
    data = os.path.join(root, "build", "release", "data")

    def spoiled(name, spoil):
        path = f"{work}/{name}"
        shutil.copytree(data, path)
        spoil(path)
        return path, run([native, "--seed", "1", "--scenes", "torus", "--frame-log", os.devnull, "--data", path])

    cases = [
        ("a file missing", *spoiled("user-missing", lambda path: os.remove(f"{path}/toruss.psv"))),
        # Shorter than a PCX header and palette: the loader's exit 100.
        ("a picture cut short", *spoiled("user-short", lambda path: os.truncate(f"{path}/donutenv.pcx", 500))),
    ]
    page = browser.Page()
    seen = []
    try:
        page.navigate(server.url("?seed=1&scenes=torus&no-setup"))
        page.wait_for("window.morvademo && morvademo.presented > 0", 30)
        waiting = page.wait_for("morvademo.audioState() !== 'none' && morvademo.audioState()", 10)
        page.click("#view")
        running = page.wait_for("morvademo.audioState() === 'running' && 'running'", 10)
        check("page: no-setup: the sound waits for a gesture, a click on the screen starts it",
              waiting == "suspended" and running == "running", f"{waiting!r}, after the click {running!r}")
        document = page.call("DOM.getDocument")["root"]["nodeId"]
        picker = page.call("DOM.querySelector", nodeId=document, selector="#data-picker")["nodeId"]
        for _, user, expected in cases:
            page.call("DOM.setFileInputFiles", nodeId=picker, files=[user])
            # The codes differ, so the second run's title is not the first's.
            title = page.wait_for(f"document.title === 'exit {expected.returncode}' && document.title", 30)
            seen.append((title or page.evaluate("document.title"),
                         page.evaluate("document.getElementById('messages').textContent"),
                         page.evaluate("morvademo.screenWidth")))
        page.pump()
        errors = page.errors
    finally:
        page.close()
    for (name, _, expected), (title, messages, width) in zip(cases, seen):
        want = expected.stderr
        check(f"page: a user's data directory, {name}: the exit code",
              title == f"exit {expected.returncode}", f"{title!r} against exit {expected.returncode}")
        check(f"page: a user's data directory, {name}: the message",
              want.strip() != "" and messages.strip() == want.strip(), f"{messages!r} against {want!r}")
        check(f"page: a user's data directory, {name}: the text screen is left showing", width == 640,
              f"a {width} pixels wide screen")
    check("page: a user's data directories: nothing on the console's error level", not errors, "; ".join(errors))


def start_with_dialogue(page, server, query):
    """Opens the page and answers the set-up dialogue with Enter (its Enter
    is the user gesture that lets the sound start); True once the sound runs
    and the music's row is known."""
    page.navigate(server.url(query))
    if not page.wait_for("window.morvademo && morvademo.presented > 0", 30):
        return False
    for _ in range(6):
        time.sleep(0.4)
        page.press("Enter", "Enter", 13, 0.08)
        if page.wait_for("morvademo.audioState() === 'running' && morvademo.row >= 0", 1.0):
            return True
    return False


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def test_live_page_keys_and_background(root, work, native, server):
    """A tab in the background (timers once a second) keeps to the 70 Hz
    clock with no gap in the sound; back in front, frames are presented
    again and the row heard at each FrameCount is the virtual clock's (give
    or take the output's latency: the live row may lag by up to two). F12
    saves both pictures, F11 toggles full screen, and in full screen Esc
    still reaches the PC; Alt+Enter and the Full screen button enter it
    too, and Alt+Enter's Enter is not the PC's."""
    light_log = f"{work}/native-light-keys.log"
    run([native, "--seed", "1", "--scenes", "light", "--frame-log", light_log])
    row_at = {}
    for fields in (line.split() for line in open(light_log).read().splitlines()):
        if fields[1] == "G" and fields[3] != "-":
            row_at.setdefault(int(fields[2]), int(fields[3]))

    def in_step(sample):
        virtual_row = row_at.get(sample[1])
        return virtual_row is not None and (virtual_row - sample[2]) % 64 in (63, 0, 1, 2)

    downloads = f"{work}/downloads"
    os.makedirs(downloads)
    page = browser.Page()
    try:
        page.call("Page.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        check("live keys: the sound starts", start_with_dialogue(page, server, "?seed=1&scenes=light"))
        state = "JSON.stringify([performance.now(), morvademo.frameCount, morvademo.row, " \
                "morvademo.silentFrames, morvademo.presented, document.visibilityState])"
        before = json.loads(page.evaluate(state))
        other = page.call("Target.createTarget", url="about:blank")["targetId"]
        time.sleep(3)
        hidden = json.loads(page.evaluate(state))
        page.call("Target.activateTarget", targetId=page.target_id)
        page.call("Target.closeTarget", targetId=other)
        page.wait_for(f"document.visibilityState === 'visible' && morvademo.presented >= {hidden[4] + 10}", 10)
        back = json.loads(page.evaluate(state))
        # The page's figures are as fresh as its last wake: read them in front.
        seconds = (back[0] - before[0]) / 1000
        ticks = back[1] - before[1]
        check("live, in the background: the page is hidden", hidden[5] == "hidden", hidden[5])
        check("live, through the background: FrameCount keeps to 35 a second", abs(ticks - 35 * seconds) <= 5,
              f"{ticks} in {seconds:.2f} s")
        check("live, in the background: the music's row moves on", hidden[2] != before[2],
              f"{before[2]} then {hidden[2]}")
        gap = back[3] - before[3]
        check("live, through the background: no gap in the sound", gap <= 256,
              f"{gap} sample frames of silence: {[e for e in page.evaluate('morvademo.log') if ' silence ' in e]}, "
              f"before at {before[0]:.0f} ms, hidden at {hidden[0]:.0f}, back at {back[0]:.0f}")
        check("live: picture and sound in step before and after the background",
              in_step(before) and in_step(back),
              f"FrameCount {before[1]} row {before[2]} (virtual {row_at.get(before[1])}), "
              f"FrameCount {back[1]} row {back[2]} (virtual {row_at.get(back[1])})")
        check("live, back in front: frames are presented again", back[4] - hidden[4] >= 10 and back[5] == "visible",
              f"{back[4] - hidden[4]} frames, {back[5]}")
        page.wait_for("morvademo.screenWidth === 320", 10)
        page.press("F12", "F12", 123)
        names = ("shot-0001.png", "shot-0001-4x3.png")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not all(os.path.exists(f"{downloads}/{n}") for n in names):
            time.sleep(0.1)
        time.sleep(0.3)
        sizes = [png_size(f"{downloads}/{n}") if os.path.exists(f"{downloads}/{n}") else None for n in names]
        check("live keys: F12 saves the screen at 320x200 and at 4:3", sizes == [(320, 200), (1600, 1200)],
              str(sizes))
        page.press("F11", "F11", 122)
        on = page.wait_for("document.fullscreenElement && document.fullscreenElement.id", 5)
        page.press("Escape", "Escape", 27)
        time.sleep(0.3)
        esc = page.evaluate("[morvademo.lastScanCode, document.fullscreenElement && document.fullscreenElement.id]")
        page.press("F11", "F11", 122)
        off = page.wait_for("document.fullscreenElement === null", 5)
        check("live keys: F11 toggles full screen", on == "screen" and off, f"{on!r}, then {off!r}")
        check("live keys: in full screen Esc reaches the PC and full screen stays", esc == [0x81, "screen"],
              str(esc))

        # Alt+Enter as the window has it: Alt is a key of the PC's, Enter
        # with it is the page's and never reaches port 60h.
        def alt_enter(kind, code, key, key_code, modifiers):
            page.call("Input.dispatchKeyEvent", type=kind, code=code, key=key, modifiers=modifiers,
                      windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code)
        alt_enter("keyDown", "AltLeft", "Alt", 18, 1)
        alt_enter("keyDown", "Enter", "Enter", 13, 1)
        alt_enter("keyUp", "Enter", "Enter", 13, 1)
        on = page.wait_for("document.fullscreenElement && document.fullscreenElement.id", 5)
        scan_code = page.evaluate("morvademo.lastScanCode")
        alt_enter("keyUp", "AltLeft", "Alt", 18, 0)
        page.press("F11", "F11", 122)
        off = page.wait_for("document.fullscreenElement === null", 5)
        check("live keys: Alt+Enter enters full screen, and the Enter does not reach the PC",
              on == "screen" and scan_code == 0x38 and off, f"{on!r}, scan code {scan_code:#x}, then {off!r}")
        page.click("#fullscreen")
        on = page.wait_for("document.fullscreenElement && document.fullscreenElement.id", 5)
        focus = page.evaluate("document.activeElement && document.activeElement.id")
        page.press("F11", "F11", 122)
        off = page.wait_for("document.fullscreenElement === null", 5)
        check("live keys: the Full screen button enters full screen, the keys go on to the screen",
              on == "screen" and focus == "view" and off, f"{on!r}, focus on {focus!r}, then {off!r}")

        page.pump()
        check("live keys: nothing on the console's error level", not page.errors, "; ".join(page.errors))
    finally:
        page.close()


def frame_log(native, work, name, options):
    """The native build's frame log of a plain run: its lines and the row
    heard at each FrameCount (the first graphics frame with it)."""
    path = f"{work}/native-{name}.log"
    run([native, "--seed", "1", *options, "--frame-log", path])
    lines = open(path).read().splitlines()
    row_at = {}
    for fields in (line.split() for line in lines):
        if fields[1] == "G" and fields[3] != "-":
            row_at.setdefault(int(fields[2]), int(fields[3]))
    return lines, row_at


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


def test_live_watching_keys(root, work, native, server):
    """The watching keys in the page, as in the window. ?scenes=mask, after
    the set-up dialogue: the jump through the 39 s of waits lands on the
    mask's first picture at once, on the virtual clock's frame, and picture
    and sound are in step after it. ?start=wobble: pause holds FrameCount,
    the row, the picture and the sound, and resume goes on in step; the
    volume keys and M set the gain; N lands on tunnel one's first picture;
    B (within 3 s of it) starts a fresh run at start=wobble, which lands on
    the warp's first picture again with the volume kept; none of these keys
    reaches the PC."""
    mask_lines, mask_rows = frame_log(native, work, "scenes-mask", ["--scenes", "mask"])
    plain_lines, plain_rows = frame_log(native, work, "plain", [])
    page = browser.Page()
    try:
        check("watching keys: scenes=mask: the sound starts",
              start_with_dialogue(page, server, "?seed=1&scenes=mask"))
        wait_event(page, "land", 1, 20)
        sound, land = host_events(page, "sound"), host_events(page, "land")
        landed = " ".join(land[0][1][1:]) if land else ""
        r = int(landed.split()[0]) if landed else 0
        check("watching keys: scenes=mask lands on the mask's first picture, the virtual clock's frame",
              bool(land) and land[0][1][0] == "mask" and 0 < r <= len(mask_lines) and landed == mask_lines[r - 1],
              f"landed {landed!r}, virtual {mask_lines[r - 1] if 0 < r <= len(mask_lines) else None!r}")
        waited = land[0][0] - sound[0][0] if land and sound else None
        check("watching keys: scenes=mask lands within seconds of the sound starting, not after the waits",
              waited is not None and waited < 5000, f"{waited} ms")
        page.wait_for(f"morvademo.frameCount > {int(landed.split()[2]) + 35 if landed else 0}", 10)
        sample = page.evaluate("[morvademo.frameCount, morvademo.row]")
        check("watching keys: after the landing picture and sound are in step", in_step(mask_rows, *sample),
              f"FrameCount {sample[0]} row {sample[1]} (virtual {mask_rows.get(sample[0])})")

        state = "JSON.stringify([morvademo.demoFrames, morvademo.frameCount, morvademo.row, " \
                "morvademo.presented, morvademo.played, morvademo.gain, morvademo.lastScanCode, document.title])"
        check("watching keys: start=wobble: the sound starts",
              start_with_dialogue(page, server, "?seed=1&start=wobble"))
        wait_event(page, "land", 1, 20)
        land = host_events(page, "land")
        landed = " ".join(land[0][1][1:]) if land else ""
        check("watching keys: start=wobble lands on the warp's first picture, the virtual clock's frame",
              bool(land) and landed == plain_lines[int(landed.split()[0]) - 1], repr(landed))
        scan_code = page.evaluate("morvademo.lastScanCode")
        page.wait_for("morvademo.row >= 0 && morvademo.played > 0", 5)

        page.press("Space", " ", 32)
        wait_event(page, "pause", 1, 5)
        page.wait_for("document.title.endsWith('paused')", 5)
        time.sleep(0.2)  # reports of the sound from before the pause come in
        paused = json.loads(page.evaluate(state))
        time.sleep(0.7)
        still = json.loads(page.evaluate(state))
        check("watching keys: pause holds the clock, FrameCount, the row, the picture and the sound",
              paused == still and paused[7].endswith(" \u2014 paused"), f"{paused} then {still}")
        page.press("Space", " ", 32)
        moved = page.wait_for(f"morvademo.frameCount > {paused[1] + 35} && morvademo.played > {paused[4]}", 10)
        sample = page.evaluate("[morvademo.frameCount, morvademo.row]")
        check("watching keys: resume goes on in step", bool(moved) and in_step(plain_rows, *sample),
              f"FrameCount {sample[0]} row {sample[1]} (virtual {plain_rows.get(sample[0])})")

        gains = []
        for code, key, key_code in (("Minus", "-", 189), ("Minus", "-", 189), ("KeyM", "m", 77),
                                    ("KeyM", "m", 77), ("Equal", "=", 187)):
            page.press(code, key, key_code)
            wait_event(page, "volume", len(gains) + 1, 5)
            gains.append(round(page.evaluate("morvademo.gain"), 3))
        title = page.evaluate("document.title")
        check("watching keys: -, -, M, M, = set the gain heard",
              gains == [0.708, 0.501, 0.0, 0.501, 0.708] and title.endswith(" \u2014 volume -3 dB"),
              f"{gains}, {title!r}")

        page.press("KeyN", "n", 78)
        wait_event(page, "land", 2, 20)
        land = host_events(page, "land")
        landed = " ".join(land[-1][1][1:]) if len(land) > 1 else ""
        r = int(landed.split()[0]) if landed else 0
        check("watching keys: N lands on the next scene's first picture, the plain run's frame",
              len(land) > 1 and land[-1][1][0] == "tunnel1" and same_frame_after_live_play(landed, plain_lines[r - 1]),
              f"landed {landed!r}, plain {plain_lines[r - 1] if r else None!r}")
        page.wait_for(f"morvademo.frameCount > {int(landed.split()[2]) + 20 if landed else 0}", 10)
        sample = page.evaluate("[morvademo.frameCount, morvademo.row]")
        check("watching keys: after the skip picture and sound are in step", in_step(plain_rows, *sample),
              f"FrameCount {sample[0]} row {sample[1]} (virtual {plain_rows.get(sample[0])})")
        check("watching keys: Space, -, =, M and N do not reach the PC",
              page.evaluate("morvademo.lastScanCode") == scan_code,
              f"{page.evaluate('morvademo.lastScanCode'):#x} after {scan_code:#x}")
        page.pump()
        errors = list(page.errors)

        # Within 3 s of tunnel one's first picture, back goes to the warp,
        # in a fresh run of the program in the same page.
        origin, runs = page.evaluate("[performance.timeOrigin, morvademo.runs]")
        page.press("KeyB", "b", 66)
        restarted = page.wait_for(f"morvademo.runs === {runs + 1} && morvademo.log.slice(morvademo.log.findIndex("
                                  "l => l.split(' ')[1] === 'restart')).some(l => l.split(' ')[1] === 'land')", 20)
        land = host_events(page, "land")
        landed = " ".join(land[-1][1][1:]) if restarted and land else ""
        after = json.loads(page.evaluate(state))
        check("watching keys: B starts a fresh run at the warp's first picture, the page not reloaded",
              bool(landed) and landed == plain_lines[int(landed.split()[0]) - 1]
              and page.evaluate("performance.timeOrigin") == origin, f"{landed!r}")
        check("watching keys: the fresh run keeps the volume, and B does not reach the PC",
              round(after[5], 3) == 0.708 and after[6] == scan_code
              and after[7].endswith(" \u2014 volume -3 dB"), str(after))
        page.pump()
        errors += page.errors
        check("watching keys: nothing on the console's error level", not errors, "; ".join(errors))
    finally:
        page.close()


def test_live(root, work, native, server, screenshot):
    """The light scene live (about 12 s): Enter through the set-up dialogue
    (the user gesture that lets the sound start), then frames, sound and
    rows; Esc held ends the scene long before its own end."""
    light_log = f"{work}/native-light.log"
    run([native, "--seed", "1", "--scenes", "light", "--frame-log", light_log])
    light = [line.split() for line in open(light_log).read().splitlines()]
    scene_end = max(int(fields[2]) for fields in light if fields[1] == "G")
    page = browser.Page()
    try:
        running = start_with_dialogue(page, server, "?seed=1&scenes=light")
        check("live: Enter in the set-up dialogue starts the sound", running,
              str(page.evaluate("window.morvademo && morvademo.audioState()")))
        # The jump lands on the scene's first picture; Esc must come well
        # before its own end (FrameCount 305), so after 100 frames.
        presented = page.wait_for("morvademo.presented >= 100 && morvademo.presented", 25)
        check("live: at least 100 frames presented", bool(presented), str(page.evaluate("morvademo.presented")))
        row_before = page.evaluate("morvademo.row")
        time.sleep(1.0)
        row_after = page.evaluate("morvademo.row")
        check("live: the heard row moves on", row_after != row_before, f"{row_before} then {row_after}")
        peak = page.evaluate("morvademo.peak")
        check("live: the music is played (peak above 0.01)", peak > 0.01, str(peak))
        check("live: the sound is still running", page.evaluate("morvademo.audioState()") == "running")
        page.screenshot(screenshot)
        frame_at_esc = page.evaluate("morvademo.frameCount")
        page.key("Escape", "Escape", 27, True)
        time.sleep(0.3)
        page.key("Escape", "Escape", 27, False)
        # The scene's fade and the closing picture follow (about 5 s).
        title = page.wait_for("morvademo.ended && document.title", 12)
        frame_at_end = page.evaluate("morvademo.frameCount")
        status = page.evaluate("document.getElementById('status').textContent")
        check("live: Esc ends the scene on screen; the title and the bar say it ended",
              title == "morvademo \u2014 ended" and status == "ended" and frame_at_end < scene_end - 35,
              f"title {title!r}, status {status!r}, FrameCount {frame_at_esc} at Esc, {frame_at_end} at the end, "
              f"the scene's own end {scene_end}")
        width = page.evaluate("morvademo.screenWidth")
        check("live: the text screen is left showing", width == 640, f"a {width} pixels wide screen")
        label = page.evaluate("document.getElementById('play').getAttribute('aria-label')")
        page.click("#play")
        again = page.wait_for("morvademo.runs === 2 && !morvademo.ended && morvademo.presented > 0 && "
                              "morvademo.exitCode === null", 10)
        check("live: at the end the bar's Replay starts the demo again", label == "Replay" and bool(again),
              f"{label!r}, then {page.evaluate('[morvademo.runs, morvademo.ended, morvademo.exitCode]')}")
        page.pump()
        check("live: nothing on the console's error level", not page.errors, "; ".join(page.errors))
    finally:
        page.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--screenshot", help="where the live run's screenshot goes")
    parser.add_argument("--only", help="run only the tests whose names contain this")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    native = native_program(root)
    with tempfile.TemporaryDirectory() as work:
        screenshot = args.screenshot or os.path.join(root, "build", "wasm", "live-smoke.png")
        server = browser.Server(os.path.join(root, "build", "web"))
        me = sys.modules[__name__]
        tests = [
            (test_node, (root, work, native)),
            (test_page_virtual, (root, work, native, server)),
            (test_user_data, (root, work, native, server)),
            (test_live, (root, work, native, server, screenshot)),
            (test_live_page_keys_and_background, (root, work, native, server)),
            (test_live_watching_keys, (root, work, native, server)),
            (player.test_phone, (me, server)),
            (player.test_position, (me, work, native, server)),
            (player.test_links, (me, work, native, server)),
            (player.test_player_parts, (me, server)),
            (player.test_freeze, (me, server)),
            (player.test_looks, (me, server)),
            (offline.test_offline, (me, root, work)),
            (offline.test_sizes, (me, root)),
            (offline.test_screenshots, (me, root, server)),
        ]
        try:
            for test, arguments in tests:
                if args.only and args.only not in test.__name__:
                    continue
                try:
                    test(*arguments)
                except Exception as error:  # a broken step is a failure, the rest still run
                    check(test.__name__, False, f"{type(error).__name__}: {error}")
        finally:
            server.close()
        print(f"live run's screenshot: {screenshot}")
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
