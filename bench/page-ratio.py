#!/usr/bin/python3
"""The page's whole run under the virtual clock against the native program's,
in side-by-side rounds, as tools/web.sh --figures times it once: the native
run with a frame log, then the page (?virtual=1&seed=1&pace=none) in headless
Chromium from navigation to its exit, load included. Prints each round and
the median of the rounds' ratios. Each round's page time is also split in
the page's own timeline: before the run (navigation, the page's files, the
program's compile, the instance), the run (the program's main to its exit)
and after it (the frame log shown, until the title is seen). Build both
first (tools/web.sh).

With --no-bfcache Chromium keeps no back/forward cache: by default the
rounds' earlier pages stay frozen in it, in the renderer that loads the
next round, which a user's visit does not have.

  bench/page-ratio.py [--rounds N] [--native PATH] [--page DIR] [--scenes LIST] [--no-bfcache]

--page measures another build's page directory (a copy of main's, say);
--scenes runs only those scenes in both (none: the start-up and the end).
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import browser  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--native", default=os.path.join(ROOT, "build", "release", "morvademo"))
    parser.add_argument("--page", default=os.path.join(ROOT, "build", "web"), help="the page's directory")
    parser.add_argument("--scenes", help="only these scenes, in both runs")
    parser.add_argument("--no-bfcache", action="store_true",
                        help="Chromium without its back/forward cache")
    args = parser.parse_args()
    data = os.path.join(ROOT, "build", "release", "data")
    page_dir = args.page
    for needed in (args.native, os.path.join(page_dir, "morvademo.wasm")):
        if not os.path.exists(needed):
            sys.exit(f"page-ratio.py: {needed} is not built (tools/web.sh)")
    address = "?virtual=1&seed=1&pace=none"
    scenes = []
    if args.scenes is not None:
        address += "&scenes=" + urllib.parse.quote(args.scenes, safe=",")
        scenes = ["--scenes", args.scenes]
    server = browser.Server(page_dir)
    page = browser.Page(["--disable-features=BackForwardCache"] if args.no_bfcache else [])
    ratios = []
    splits = []
    try:
        page.navigate(server.url(address))  # the browser's caches warm, as a second visit finds them
        page.wait_for("document.title === 'exit 0'", 120, 0.01)
        for r in range(1, args.rounds + 1):
            start = time.monotonic()
            subprocess.run([args.native, "--seed", "1", "--pace", "none", *scenes, "--frame-log", os.devnull,
                            "--data", data], capture_output=True, check=True)
            native_s = time.monotonic() - start
            page.navigate("about:blank")
            start = time.monotonic()
            page.navigate(server.url(address))
            page.wait_for("document.title === 'exit 0'", 120, 0.01)
            page_s = time.monotonic() - start
            ratios.append(page_s / native_s)
            split = page_split(page)
            line = f"round {r}: native {native_s * 1000:.0f} ms, page {page_s * 1000:.0f} ms, {page_s / native_s:.2f}x"
            if split:
                splits.append(split)
                line += f"; before the run {split[0]:.0f} ms, the run {split[1]:.0f} ms, after {split[2]:.0f} ms"
            print(line, flush=True)
    finally:
        page.close()
        server.close()
    print(f"median ratio of the page to native: {statistics.median(ratios):.2f}")
    if splits:  # a page built before the marks has none
        print("median split of the page: before the run {:.0f} ms, the run {:.0f} ms, after {:.0f} ms".format(
            *(statistics.median(split[i] for split in splits) for i in range(3))))


def page_split(page):
    """[before the run, the run, after it] in milliseconds of the page's
    timeline, from its navigation to now (the title just seen)."""
    return page.evaluate("""(() => {
      const at = (name) => (performance.getEntriesByName(name)[0] || {}).startTime;
      const start = at('morvademo-run-start'), end = at('morvademo-run-end');
      return start === undefined || end === undefined ? null : [start, end - start, performance.now() - end];
    })()""")


if __name__ == "__main__":
    main()
