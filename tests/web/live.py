"""The page live in headless Chromium (run by tests/web/run.py):

  - the light scene: the set-up dialogue's Enter starts the sound, frames
    are presented, the music is heard and its row moves on, Esc ends the
    scene on screen, Replay starts again, nothing on the console;
  - a tab in the background keeps to its clock and its sound; F11, F12,
    Alt+Enter and the full screen button;
  - the watching keys: ?scenes= and ?start= land on the virtual clock's
    frame at once, pause holds the clock, the row and the picture, skip
    lands on the next scene's first picture, back starts a fresh run at
    the scene with the volume kept, the volume keys set the gain, and none
    of these keys reaches the PC."""

import json
import os
import time

import browser
from checks import (check, frame_log, host_events, in_step, png_size, same_frame_after_live_play,
                    start_with_dialogue, wait_event, wait_files)


def test_live(root, work, native, server, screenshot):
    """The light scene live (about 12 s): Enter through the set-up dialogue
    (the user gesture that lets the sound start), then frames, sound and
    rows; Esc held ends the scene long before its own end."""
    lines, _ = frame_log(native, work, "light", ["--scenes", "light"])
    light = [line.split() for line in lines]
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
        # Held until the closing picture shows (it reads no keys), however
        # long a busy machine keeps the scene from its next frame. Each frame
        # the scene draws is one picture presented, and so is each of the
        # fade's 64 steps after it: the scene's 241 frames, with 100 or more
        # of them drawn, leave at least 64 + 35 more pictures without Esc.
        frame_at_esc, shown_at_esc = page.evaluate("[morvademo.frameCount, morvademo.presented]")
        shows = len(host_events(page, "shows"))
        page.key("Escape", "Escape", 27, True)
        wait_event(page, "shows", shows + 1, 60)
        shown_at_closing = page.evaluate("morvademo.presented")
        page.key("Escape", "Escape", 27, False)
        # The closing picture and its fade follow (about 5 s).
        title = page.wait_for("morvademo.ended && document.title", 60)
        frame_at_end = page.evaluate("morvademo.frameCount")
        status = page.evaluate("document.getElementById('status').textContent")
        check("live: Esc ends the scene on screen; the title and the bar say it ended",
              title == "morvademo \u2014 ended" and status == "ended" and shown_at_closing - shown_at_esc < 64 + 35,
              f"title {title!r}, status {status!r}, {shown_at_closing - shown_at_esc} pictures from Esc to the "
              f"closing picture; FrameCount {frame_at_esc} at Esc, {frame_at_end} at the end, the plain run's end "
              f"{scene_end}")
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


def test_live_page_keys_and_background(root, work, native, server):
    """A tab in the background (timers once a second) keeps to the 70 Hz
    clock with no gap in the sound; back in front, frames are presented
    again and the row heard at each FrameCount is the virtual clock's (give
    or take the output's latency: the live row may lag by up to two). F12
    saves both pictures, F11 toggles full screen, and in full screen Esc
    still reaches the PC; Alt+Enter and the Full screen button enter it
    too, and Alt+Enter's Enter is not the PC's."""
    _, row_at = frame_log(native, work, "light", ["--scenes", "light"])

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
        # The state as FrameCount moves on: its time is then the tick's own,
        # not a moment a busy page's last wake left behind.
        at_tick = ("new Promise(done => { const from = morvademo.frameCount, given_up = performance.now() + 1000;"
                   " const look = () => (morvademo.frameCount !== from || performance.now() > given_up)"
                   f" ? done({state}) : setTimeout(look, 0); look(); }})")
        before = json.loads(page.evaluate(at_tick))
        other = page.call("Target.createTarget", url="about:blank")["targetId"]
        time.sleep(3)
        hidden = json.loads(page.evaluate(state))
        page.call("Target.activateTarget", targetId=page.target_id)
        page.call("Target.closeTarget", targetId=other)
        page.wait_for(f"document.visibilityState === 'visible' && morvademo.presented >= {hidden[4] + 10}", 10)
        back = json.loads(page.evaluate(at_tick))
        # The page's figures are as fresh as its last wake: read them in front.
        seconds = (back[0] - before[0]) / 1000
        ticks = back[1] - before[1]
        check("live, in the background: the page is hidden", hidden[5] == "hidden", hidden[5])
        check("live, through the background: FrameCount keeps to 35 a second", abs(ticks - 35 * seconds) <= 5,
              f"{ticks} in {seconds:.2f} s")
        check("live, in the background: the music's row moves on", hidden[2] != before[2],
              f"{before[2]} then {hidden[2]}")
        gap = back[3] - before[3]
        # Silence the page explains by a feed that came after its queue ran
        # out (a wake a busy machine held back, or music rendered more
        # slowly than it plays by a hidden page's thread, which the browser
        # runs at a lower priority) is the machine's, not a gap the page
        # made: as much is allowed, and no more.
        log = page.evaluate("morvademo.log")
        late_ms = sum(float(e.split()[3]) for e in log
                      if " fed late " in e and before[0] <= float(e.split()[0]) <= back[0])
        check("live, through the background: no gap in the sound but what late wakes explain",
              gap <= 256 + late_ms * 44.1,
              f"{gap} sample frames of silence: {[e for e in log if e.split()[1] in ('silence', 'fed', 'late', 'resync')]}, fed late by "
              f"{late_ms:.0f} ms in all, before at {before[0]:.0f} ms, hidden at {hidden[0]:.0f}, back at {back[0]:.0f}")
        check("live: picture and sound in step before and after the background",
              in_step(before) and in_step(back),
              f"FrameCount {before[1]} row {before[2]} (virtual {row_at.get(before[1])}), "
              f"FrameCount {back[1]} row {back[2]} (virtual {row_at.get(back[1])})")
        check("live, back in front: frames are presented again", back[4] - hidden[4] >= 10 and back[5] == "visible",
              f"{back[4] - hidden[4]} frames, {back[5]}")
        page.wait_for("morvademo.screenWidth === 320", 10)
        page.press("F12", "F12", 123)
        names = ("shot-0001.png", "shot-0001-4x3.png")
        wait_files([f"{downloads}/{n}" for n in names], 10)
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
