"""The page's return from a freeze and from the back-forward cache, in
headless Chromium (run by tests/web/run.py, whose helpers `t` is): sound
against picture from a plain start, by the rows heard at the picture's
FrameCounts against the virtual clock's, and after each return. Every wait
is for a page event or a line of the page's record, except the spells the
browser keeps the page frozen or away, which are the test's own."""

import math
import statistics
import time

import browser
from player import start_playing


def sound_minus_picture(page, count=5):
    """Sound minus picture as the host reports it, the median of its figure
    on `count` waits one after the other. A figure read just after the page
    logged its worklet running dry is set aside: the machine was too busy
    there, and the figure shows the host setting the sound back in step."""
    values = []
    for _ in range(count * 4):
        frames, dry = page.evaluate("[morvademo.demoFrames, morvademo.silentFrames]")
        page.wait_for(f"morvademo.demoFrames > {frames}", 5)
        figure, dry_now = page.evaluate("[morvademo.audioMinusPictureMs, morvademo.silentFrames]")
        if dry_now == dry:
            values.append(figure)
        if len(values) == count:
            break
    return statistics.median(values) if values else math.nan


ROW_SAMPLER = """window.rowSamples = []; clearInterval(window.rowSampler);
  window.rowSampler = setInterval(() => {
    const last = rowSamples[rowSamples.length - 1];
    if (!last || morvademo.demoFrames !== last[0])
      rowSamples.push([morvademo.demoFrames, morvademo.frameCount, morvademo.row]);
  }, 2); 0"""


# The row starts a figure is the mean of: twenty, or what thirty seconds of
# the demo give where a busy machine has the page present frames in bursts
# (a row begun in a burst of more than four frames is not counted), and
# ten at the least.
FEWEST_ROWS = 10


def row_lateness_ms(page, lines, rows=20, frames=2100):
    """An independent measure of sound against picture: for each row the
    page's music begins from now on, the FrameCount (the picture's own
    count) it begins at, minus the FrameCount it begins at under the
    virtual clock (its frame log `lines`), as the mean in ms (two retraces
    a FrameCount), and how many rows it took: `rows` of them, or what came
    in `frames` displayed frames. Where the host presented two or more
    displayed frames at once (a busy machine), the row began at one of the
    frames not seen: the middle of them is taken, and a gap of more than
    four frames is left out."""
    starts = []  # the virtual clock's: (R, FrameCount, row)
    before = None
    for fields in (line.split() for line in lines):
        if fields[1] == "G" and fields[3] != "-" and fields[3] != before:
            starts.append((int(fields[0]), int(fields[2]), int(fields[3])))
        before = fields[3]

    def offsets(samples):
        found = []
        for (r0, _, row0), (r, count, row) in zip(samples, samples[1:]):
            if row == row0 or row < 0 or not r0 < r <= r0 + 4:
                continue
            near = [(abs(vr - r), vcount) for vr, vcount, vrow in starts if vrow == row and abs(vr - r) < 150]
            if near:
                found.append(count - (r - r0 - 1) / 4 - min(near)[1])
        return found

    page.evaluate(ROW_SAMPLER)
    first = page.evaluate("morvademo.demoFrames")
    found = []
    for step in range(1, frames // 140 + 1):
        page.wait_for(f"morvademo.demoFrames > {first + 140 * step}", 30)
        found = offsets(page.evaluate("rowSamples"))
        if len(found) >= rows:
            break
    page.evaluate("clearInterval(window.rowSampler)")
    if not found:
        return math.nan, 0
    return statistics.mean(found) * 2000 / 70, len(found)


def test_freeze(t, work, native, server):
    """Sound and picture in step from a plain start, by the rows heard at
    the picture's FrameCounts against the virtual clock's (within a tick).
    The browser freezes the page for 3 s (a phone locking), and keeps it in
    its back-forward cache for 2 s: each time it comes back, sound minus
    picture is where it was before, within 30 ms, and after the freeze the
    rows are still in step."""
    lines, _ = t.frame_log(native, work, "plain", [])
    page = browser.Page()
    try:
        t.check("freeze: the sound starts", start_playing(page, server, "?seed=1&no-setup"))
        page.wait_for("morvademo.played > 44100", 10)
        late_ms, rows = row_lateness_ms(page, lines)
        t.note(f"     rows begin {late_ms:.1f} ms after their picture (mean of {rows}; the host's figure "
               f"{page.evaluate('morvademo.audioMinusPictureMs'):.1f} ms)")
        t.check("freeze: from a plain start the rows begin at their picture, within a tick (28.6 ms)",
                rows >= FEWEST_ROWS and abs(late_ms) <= 1000 / 35, f"{late_ms:.1f} ms over {rows} rows")
        before = sound_minus_picture(page)
        page.call("Page.setWebLifecycleState", state="frozen")
        time.sleep(3)  # the freeze itself, as long as a phone's lock might be
        page.call("Page.setWebLifecycleState", state="active")
        back = t.wait_event(page, "back", 1, 10)
        # The figure as the host reports it on a wait after the return (the
        # page stays hidden a while, its timers once a second).
        frames = page.evaluate("morvademo.demoFrames")
        page.wait_for(f"morvademo.demoFrames > {frames + 35}", 10)
        after = sound_minus_picture(page)
        skipped = t.host_events(page, "resync")
        t.note(f"     sound minus picture: {before:.1f} ms before the freeze, {after:.1f} ms after it")
        t.check("freeze: back from 3 s frozen, sound and picture as in step as before (30 ms)",
                bool(back) and abs(after - before) <= 30,
                f"{before:.1f} ms before, {after:.1f} ms after; resync {skipped}")
        # Shown again, so that every frame is presented: the rows as before.
        page.call("Page.bringToFront")
        page.call("Emulation.setFocusEmulationEnabled", enabled=True)
        shown = page.wait_for("document.visibilityState === 'visible'", 10)
        late_ms, rows = row_lateness_ms(page, lines)
        t.check("freeze: back from 3 s frozen, the rows begin at their picture, within a tick",
                shown and rows >= FEWEST_ROWS and abs(late_ms) <= 1000 / 35,
                f"{late_ms:.1f} ms over {rows} rows, {page.evaluate('document.visibilityState')}")
        # Away to another page and back through the back-forward cache.
        before = sound_minus_picture(page)
        page.navigate(server.url("morvademo.webmanifest"))
        time.sleep(2)  # away, as long as a reader might be
        history = page.call("Page.getNavigationHistory")
        page.call("Page.navigateToHistoryEntry", entryId=history["entries"][history["currentIndex"] - 1]["id"])
        restored = page.wait_for("window.morvademo && morvademo.log.some(l => l.endsWith(' back pageshow'))", 30)
        frames = page.evaluate("morvademo.demoFrames") if restored else 0
        page.wait_for(f"morvademo.demoFrames > {frames + 35}", 10)
        again = sound_minus_picture(page) if restored else None
        t.note(f"     sound minus picture: {before:.1f} ms before the back-forward cache, {again} ms after it")
        t.check("freeze: back from the back-forward cache, in step as before (30 ms)",
                again is not None and abs(again - before) <= 30,
                f"{before:.1f} ms before, {again} ms after; {t.host_events(page, 'resync')}; "
                f"not kept: {page.cache_misses}")
    finally:
        page.close()
