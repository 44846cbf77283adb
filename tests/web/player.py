"""The page as a player, in headless Chromium (run by tests/web/run.py, whose
helpers `t` is): taps on a phone, the position slider forward and back,
links that keep the moment, what a phone and a browser expect (Media
Session, manifest, icons, the wake lock) and the picture's looks (the
page's return from a freeze is in lifecycle.py). Every wait is for a page
event or a line of the page's record, never a fixed time."""

import json
import math
import re

import browser


def tap_row(page, row, column=40):
    """A tap on a cell of the 80x25 text screen."""
    x, y, width, height = page.box("#view")
    page.tap(x + width * (column + 0.5) / 80, y + height * (row + 0.5) / 25)


def start_playing(page, server, query):
    """Opens the page (with no-setup in `query`), clicks the picture for the
    sound and waits until the demo's time moves with the sound running."""
    page.navigate(server.url(query))
    if not page.wait_for("window.morvademo && morvademo.presented > 0", 30):
        return False
    page.click("#view")
    return bool(page.wait_for("morvademo.audioState() === 'running' && morvademo.played > 4410", 15))


# The page's frame and its time as the frame moves on: its time is then the
# frame's own, not a moment a busy page's last wake left behind.
AT_NEXT_FRAME = ("new Promise(done => { const from = morvademo.demoFrames, given_up = performance.now() + 1000;"
                 " const look = () => (morvademo.demoFrames !== from || performance.now() > given_up)"
                 " ? done([morvademo.demoFrames, performance.now()]) : setTimeout(look, 0); look(); })")


def landings(t, page):
    """The page's landings so far: the frame log lines they logged."""
    return [" ".join(fields) for _, fields in t.host_events(page, "land")]


def test_phone(t, server):
    """A 390x844 touch screen: taps alone answer the set-up dialogue (one
    away from the menu confirms the bar's item, one on an item chooses and
    confirms it) and the sound plays, at the rate and mode tapped."""
    page = browser.Page()
    try:
        page.phone()
        page.navigate(server.url("?seed=1"))
        shown = t.wait_event(page, "setup", 1, 30)
        # The card menu: a tap on the blue beside it confirms Web Audio.
        # The rate and the mode menus (four items, rows 10 to 13): a tap on
        # the second item of each.
        for row in (3, 11, 11):
            presented = page.evaluate("morvademo.presented")
            tap_row(page, row)
            page.wait_for(f"morvademo.presented > {presented}", 10)
        done = t.wait_event(page, "setup", 2, 10)
        frames = page.evaluate("morvademo.demoFrames")
        playing = page.wait_for(f"morvademo.audioState() === 'running' && morvademo.demoFrames > {frames + 35}"
                                " && morvademo.played > 0", 15)
        fmt = page.evaluate("morvademo.soundFormat()")
        t.check("phone: taps alone go from the set-up dialogue to playing with sound",
                bool(shown and done and playing), f"{page.evaluate('morvademo.audioState()')}, {page.evaluate('morvademo.log')}")
        t.check("phone: a tap on an item chooses it: 22050 Hz, 16-bit mono", fmt == [22050, 1, 16], str(fmt))
        # The bar lies over the picture and goes after 3 s without input; a
        # tap brings it back.
        overlay = page.evaluate("document.getElementById('screen').classList.contains('overlay')")
        gone = page.wait_for("document.getElementById('screen').classList.contains('idle')", 10)
        tap_row(page, 12)
        back = page.wait_for("!document.getElementById('screen').classList.contains('idle')", 5)
        t.check("phone: the bar over the picture goes without input and comes back on a tap",
                overlay and bool(gone) and bool(back), f"overlay {overlay}, gone {gone}, back {back}")
        focus = page.evaluate("getComputedStyle(document.getElementById('view')).outlineStyle")
        t.check("phone: no focus ring on the picture after a tap", focus == "none", focus)
        page.pump()
        t.check("phone: nothing on the console's error level", not page.errors, "; ".join(page.errors))
    finally:
        page.close()
    # Upright, the picture is a band across the middle: a tap on the black
    # above it starts the sound as one on the picture does.
    page = browser.Page()
    try:
        page.phone()
        page.navigate(server.url("?seed=1&no-setup"))
        # The sound made and waiting for a gesture, so that only the tap can start it.
        waiting = page.wait_for("window.morvademo && morvademo.presented > 0"
                                " && morvademo.audioState() === 'suspended'", 30)
        x, y, width, height = page.box("#view")
        page.tap(x + width / 2, y / 2)
        playing = page.wait_for("morvademo.audioState() === 'running' && morvademo.played > 0", 15)
        t.check("phone: a tap above the picture starts the sound", bool(waiting and playing) and y > 100,
                f"{page.evaluate('morvademo.audioState()')}, the picture's top at {y:.0f}")
    finally:
        page.close()


def test_virtual_replay(t, server):
    """A virtual run that has ended offers to run again: the play button says
    Replay, and a click on it runs the program once more, to the same log."""
    page = browser.Page()
    try:
        page.navigate(server.url("?virtual=1&seed=1&pace=none&scenes=title"))
        log = "document.getElementById('frame-log').textContent"
        first = page.wait_for(f"window.morvademo && morvademo.exitCode === 0 && {log}", 60)
        label = page.evaluate("document.getElementById('play').title")
        page.click("#play")
        again = page.wait_for(f"morvademo.runs === 2 && morvademo.exitCode === 0 && {log}", 60)
        t.check("virtual run: once ended, the play button replays it, to the same frame log",
                label.startswith("Replay") and bool(first) and again == first,
                f"{label!r}, {page.evaluate('[morvademo.runs, morvademo.exitCode]')}")
    finally:
        page.close()


def test_position(t, work, native, server):
    """The position slider: a click at 80 % and then one at 10 % land on the
    frame the virtual clock shows then, its whole frame log line, each by a
    fresh run of the program in the same page (no reload), the volume kept;
    the sound is in step after both. The chapters are the scenes' names."""
    lines, rows = t.frame_log(native, work, "position", [])
    page = browser.Page()
    try:
        t.check("position: the sound starts", start_playing(page, server, "?seed=1&no-setup"))
        origin = page.evaluate("performance.timeOrigin")
        page.press("Minus", "-", 189)
        t.wait_event(page, "volume", 1, 5)
        names = [c["name"] for c in page.evaluate("morvademo.chapters()")]
        t.check("position: the chapters are the scenes' names",
                names == ["Title", "Picture warp", "Tunnel one", "Light rays", "Tunnel two", "Torus",
                          "Lit surface", "Closing picture"], str(names))
        t.wait_event(page, "shows", 1, 10)
        page.wait_for("document.getElementById('position').getAttribute('aria-valuetext').endsWith('Title')", 5)
        slider = page.evaluate("(() => { const p = document.getElementById('position'); return [p.type, "
                               "p.getAttribute('aria-label'), p.getAttribute('aria-valuetext'), "
                               "document.getElementById('total').textContent, "
                               "document.querySelectorAll('#marks .mark').length]; })()")
        t.check("position: a range input named Position, its value read as time of total and scene, "
                "the total beside it, the chapters marked",
                slider[:2] == ["range", "Position"] and re.fullmatch(r"0:0\d of 1:16, Title", slider[2] or "")
                and slider[3:] == ["1:16", 8], str(slider))
        for n, fraction in enumerate((0.8, 0.1)):
            page.click("#position", fraction)
            page.wait_for(f"morvademo.seeks.length > {n}", 20)
            seek = page.evaluate(f"morvademo.seeks[{n}]")
            t.note(f"     the click at {fraction:.0%}: {seek['ms']:.0f} ms to the first picture at frame {seek['target']}")
            landed = landings(t, page)[-1]
            r = int(landed.split()[1])
            length = page.evaluate("Number(document.getElementById('position').max)")
            same = 0 < r <= len(lines) and landed.split(" ", 1)[1] == lines[r - 1]
            t.check(f"position: a click at {fraction:.0%} lands on the virtual clock's frame there",
                    seek["landed"] == seek["target"] == r and abs(r / 70 - fraction * length) < 0.03 * length
                    and same, f"{seek} of {length} s, landed {landed!r}, virtual {lines[r - 1] if 0 < r <= len(lines) else None!r}")
            page.wait_for(f"morvademo.frameCount > {int(landed.split()[3]) + 20}", 10)
            sample = page.evaluate("[morvademo.frameCount, morvademo.row]")
            t.check(f"position: after the click at {fraction:.0%} picture and sound are in step",
                    t.in_step(rows, *sample), f"FrameCount {sample[0]} row {sample[1]} (virtual {rows.get(sample[0])})")
        # Paused, a seek lands paused, as a video player's does.
        page.press("Space", " ", 32)
        t.wait_event(page, "pause", 1, 5)
        page.click("#position", 0.5)
        page.wait_for("morvademo.seeks.length > 2", 20)
        paused = page.wait_for("document.title.includes(' \\u2014 paused') && morvademo.demoFrames", 10)
        t.check("position: paused, a seek lands on its frame and stays paused",
                paused == page.evaluate("morvademo.seeks[2].target")
                and page.evaluate("document.getElementById('play').getAttribute('aria-label')") == "Play",
                f"{page.evaluate('morvademo.seeks[2]')}, at {paused}, {page.evaluate('document.title')}")
        # → jumps 5 s on from where it is; Home starts the demo again.
        page.press("Space", " ", 32)
        t.wait_event(page, "resume", 1, 5)
        count = len(landings(t, page))
        # The frame as the page hears of it, and when: the run reads the key
        # at a later wait, at most a frame for each retrace since then.
        frames, frames_ms = page.evaluate(AT_NEXT_FRAME)
        page.press("ArrowRight", "ArrowRight", 39)
        t.wait_event(page, "land", count + 1, 20)
        landed = int(landings(t, page)[-1].split()[1])
        seek_ms, (target,) = t.host_events(page, "seek")[-1]
        waited = (seek_ms - frames_ms) * 70 / 1000 + 1
        runs = page.evaluate("morvademo.runs")
        page.press("Home", "Home", 36)
        home = page.wait_for(f"morvademo.runs === {runs + 1} && morvademo.presented > 0 && morvademo.demoFrames", 20)
        t.check("position: \u2192 jumps 5 s on, Home starts again from the beginning",
                landed == int(target) and 350 <= landed - frames <= 350 + waited and home is not None and home < 140,
                f"{landed - frames} frames on (the seek to {target} read {waited:.0f} frames after {frames} at most), "
                f"then at {home}")
        state = page.evaluate("[performance.timeOrigin, morvademo.runs, morvademo.gain]")
        t.check("position: no reload, a fresh run for each, the volume kept",
                state[0] == origin and state[1] == 5 and round(state[2], 3) == 0.708, str(state))
        page.pump()
        t.check("position: nothing on the console's error level", not page.errors, "; ".join(page.errors))
    finally:
        page.close()


def test_links(t, work, native, server):
    """#t=62 opens at 1:02, on the virtual clock's frame 4340; a shared
    link's tracking parameters are left out with one console line; the
    address keeps the moment in place while it plays (no history entries);
    the share control's link opens at its moment."""
    lines, _ = t.frame_log(native, work, "links", [])
    page = browser.Page()
    try:
        page.navigate(server.url("?seed=1#t=62"))
        shown = page.wait_for("window.morvademo !== undefined && morvademo.demoFrames > 0", 30)
        t.check("links: the sound set-up before a link's moment leaves #t=62 in the address",
                bool(shown) and page.evaluate("location.hash") == "#t=62", page.evaluate("location.hash"))
        page.navigate("about:blank")
        page.navigate(server.url("?seed=1&no-setup&utm_source=mail&fbclid=x1#t=62"))
        t.wait_event(page, "land", 1, 30)
        landed = landings(t, page)[0].split(" ", 1)[1]
        t.check("links: #t=62 opens at 1:02, the virtual clock's frame 4340", landed == lines[4339],
                f"{landed!r} against {lines[4339]!r}")
        page.wait_for("document.title.endsWith('01:02')", 5)
        page.pump()
        ignored = [line for line in page.console if "utm_source" in line]
        t.check("links: the tracking parameters are ignored, in one console line",
                len(ignored) == 1 and "fbclid" in ignored[0] and page.evaluate("morvademo.exitCode") is None,
                f"{ignored}, exit {page.evaluate('morvademo.exitCode')}")
        page.click("#view")
        history = page.evaluate("history.length")
        moved = page.wait_for("location.hash === '#t=64'", 10)
        t.check("links: the address keeps the moment in place while it plays",
                bool(moved) and page.evaluate("history.length") == history, page.evaluate("location.hash"))
        page.click("#share")
        link = page.wait_for("morvademo.sharedLink", 5) or ""
        second = int(link.rsplit("#t=", 1)[1]) if "#t=" in link else -1
        page.navigate("about:blank")
        page.navigate(link)
        t.wait_event(page, "land", 1, 30)
        landed = landings(t, page)[0] if page.evaluate("window.morvademo !== undefined") else ""
        t.check("links: the shared link opens at its moment",
                second >= 64 and landed.split()[1:2] == [str(second * 70)], f"{link!r}, landed {landed!r}")
        page.pump()
        t.check("links: nothing on the console's error level", not page.errors, "; ".join(page.errors))
    finally:
        page.close()


def test_player_parts(t, server):
    """Media Session metadata and handlers, the wake lock while playing, the
    manifest (installable), the favicon and touch icon."""
    page = browser.Page()
    try:
        t.check("player: the sound starts", start_playing(page, server, "?seed=1&no-setup"))
        meta = page.evaluate("(() => { const m = navigator.mediaSession.metadata; return [m.title, m.artist, "
                             "m.artwork.map(a => a.sizes), navigator.mediaSession.playbackState]; })()")
        t.check("player: Media Session metadata, playing",
                meta == ["morvademo", "KOLB", ["32x32", "192x192"], "playing"], str(meta))
        page.evaluate("morvademo.mediaHandlers.pause()")
        paused = t.wait_event(page, "pause", 1, 5) and page.wait_for(
            "navigator.mediaSession.playbackState === 'paused'", 5)
        page.evaluate("morvademo.mediaHandlers.play()")
        resumed = t.wait_event(page, "resume", 1, 5) and page.wait_for(
            "navigator.mediaSession.playbackState === 'playing'", 5)
        t.wait_event(page, "shows", 1, 10)
        page.evaluate("morvademo.mediaHandlers.next()")
        skipped = t.wait_event(page, "land", 1, 20)
        scene = t.host_events(page, "land")[-1][1][0] if skipped else None
        t.check("player: the session's pause, play and next track", bool(paused and resumed) and scene == "wobble",
                f"paused {paused}, resumed {resumed}, landed on {scene}")
        t.check("player: the screen is kept awake while it plays", page.wait_for("morvademo.wakeLock()", 5) is True)
        manifest = page.call("Page.getAppManifest")
        parsed = json.loads(manifest.get("data") or "{}")
        errors = page.call("Page.getInstallabilityErrors").get("installabilityErrors")
        t.check("player: a manifest, fullscreen and landscape, with its icons, installable",
                parsed.get("display") == "fullscreen" and parsed.get("orientation") == "landscape"
                and len(parsed.get("icons", [])) == 2 and errors == [], f"{manifest.get('errors')}, {errors}")
        icons = page.evaluate("Promise.all(['icon', 'apple-touch-icon'].map(rel => "
                              "fetch(document.querySelector(`link[rel=\"${rel}\"]`).href).then(r => r.blob())"
                              ".then(b => createImageBitmap(b)).then(i => i.width + 'x' + i.height)))")
        t.check("player: a favicon and a touch icon", icons == ["32x32", "192x192"], str(icons))
        page.pump()
        t.check("player: nothing on the console's error level", not page.errors, "; ".join(page.errors))
    finally:
        page.close()


def row_period(means):
    """The strongest period of a list of row brightnesses, in rows, from 2
    to 12, after the picture's own slow changes are taken out."""
    count = len(means)
    detail = [means[i] - sum(means[max(0, i - 3):i + 4]) / len(means[max(0, i - 3):i + 4]) for i in range(count)]
    best, best_power = 0, 0.0
    for period_hundredths in range(200, 1200, 5):
        period = period_hundredths / 100
        re = sum(c * math.cos(2 * math.pi * i / period) for i, c in enumerate(detail))
        im = sum(c * math.sin(2 * math.pi * i / period) for i, c in enumerate(detail))
        if re * re + im * im > best_power:
            best, best_power = period, re * re + im * im
    return best


def test_looks(t, server):
    """look=crt draws the picture through the shared shader's CRT look: the
    rows' brightness has its strongest period at a 400th of the picture's
    height (the double-scanned lines); C turns it back to the sharp look,
    which has no such period. Without WebGL a 2D canvas draws the picture."""
    page = browser.Page()
    try:
        # A picture 1600 pixels tall: its 400 lines 4 pixels apart, so that
        # no harmonic of the lines' profile folds below them.
        page.call("Emulation.setDeviceMetricsOverride", width=2200, height=1720, deviceScaleFactor=1, mobile=False)
        page.navigate(server.url("?seed=1&no-setup&look=crt#t=58"))
        t.wait_event(page, "land", 1, 30)
        page.wait_for("morvademo.screenWidth === 320", 10)
        height = page.evaluate("document.getElementById('view').height")
        crt = row_period(page.evaluate("morvademo.rowMeans()"))
        page.press("KeyC", "c", 67)
        page.wait_for("morvademo.look() === 'sharp'", 5)
        sharp = row_period(page.evaluate("morvademo.rowMeans()"))
        t.check("looks: look=crt shows 400 lines, C the sharp picture",
                page.evaluate("morvademo.path()") == "webgl" and abs(crt - height / 400) < 0.1
                and abs(sharp - height / 400) > 0.3, f"{height} rows: period {crt} in crt, {sharp} sharp")
    finally:
        page.close()
    page = browser.Page(["--disable-webgl", "--disable-3d-apis"])
    try:
        page.navigate(server.url("?seed=1&no-setup"))
        drawn = page.wait_for("window.morvademo && morvademo.presented > 0 && morvademo.path()", 30)
        t.check("looks: without WebGL a 2D canvas draws the picture", drawn == "2d", str(drawn))
    finally:
        page.close()
