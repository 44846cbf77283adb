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

Each round loads the page in a tab of its own, opened for it and closed
after it, as a user's visit does: the browser's caches are warm (a first
visit, untimed, fills them, as a second visit finds them), but no earlier
round's page is still there, and the page's renderer starts with none of
the program's code optimised, as a visit's does. Navigating one tab from
round to round (--same-tab) keeps every earlier round's page frozen in
Chromium's back/forward cache, in the renderer that loads the next round,
which slows it by a third; --no-bfcache turns that cache off, and with
--same-tab the renderer then keeps the program as optimised by the rounds
before (about 1.85x where a tab of its own gives 2.7x).

  bench/page-ratio.py [--rounds N] [--native PATH] [--page DIR]... [--scenes LIST]
                      [--same-tab] [--no-bfcache]

Beside each ratio of times, the ratio of the processor time the browser's
processes and the native program took (the page's includes the engine's
compiling on other threads; the native's the mixing thread's).

Each page's ratio is to a native run made just before it, so a change in
the machine's load between them moves both. --page measures another
build's page directory (a copy of main's, say); given more than once, every
round runs each page in turn, beginning with another one each round, so
the builds are compared side by side in one session. --scenes runs only
those scenes in both (none: the start-up and the end).
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time
import urllib.parse
import urllib.request

import websocket

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import browser  # noqa: E402


class Tab(browser.Page):
    """A tab of its own in the browser `owner` runs, opened at about:blank;
    close() closes the tab alone."""

    def __init__(self, owner):
        self.port = owner.port
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
        target = json.load(urllib.request.urlopen(request))
        self.target_id = target["id"]
        self.ws = websocket.create_connection(target["webSocketDebuggerUrl"], timeout=60)
        self.next_id = 0
        self.errors, self.console, self.cache_misses = [], [], []
        for domain in ("Runtime", "Log", "Page"):
            self.call(f"{domain}.enable")

    def close(self):
        self.ws.close()
        urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/close/{self.target_id}").read()


class Browser(browser.Page):
    """browser.Page that remembers its DevTools port, for the tabs, and
    reads the processor time of all the browser's processes."""

    def __init__(self, extra_flags):
        super().__init__(extra_flags)
        self.port = int(open(os.path.join(self.profile.name, "DevToolsActivePort")).read().split()[0])
        version = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/version"))
        self.browser_ws = websocket.create_connection(version["webSocketDebuggerUrl"], timeout=60)

    def cpu_s(self):
        """Seconds of processor time every process of the browser has
        taken so far (a closed tab's renderer no longer counts)."""
        self.browser_ws.send(json.dumps({"id": 1, "method": "SystemInfo.getProcessInfo"}))
        while True:
            message = json.loads(self.browser_ws.recv())
            if message.get("id") == 1:
                return sum(p["cpuTime"] for p in message["result"]["processInfo"])

    def close(self):
        self.browser_ws.close()
        super().close()


def children_cpu_s():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed_visit(page, url):
    """Seconds from the navigation to the title that says the run ended."""
    start = time.monotonic()
    page.navigate(url)
    if not page.wait_for("document.title === 'exit 0'", 120, 0.01):
        sys.exit(f"page-ratio.py: {url} did not end with exit 0")
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--native", default=os.path.join(ROOT, "build", "release", "morvademo"))
    parser.add_argument("--page", action="append", help="the page's directory (more than one: side by side)")
    parser.add_argument("--scenes", help="only these scenes, in both runs")
    parser.add_argument("--same-tab", action="store_true", help="every round in the one tab, as before")
    parser.add_argument("--no-bfcache", action="store_true",
                        help="Chromium without its back/forward cache")
    args = parser.parse_args()
    data = os.path.join(ROOT, "build", "release", "data")
    page_dirs = args.page or [os.path.join(ROOT, "build", "web")]
    for needed in [args.native] + [os.path.join(d, "morvademo.wasm") for d in page_dirs]:
        if not os.path.exists(needed):
            sys.exit(f"page-ratio.py: {needed} is not built (tools/web.sh)")
    address = "?virtual=1&seed=1&pace=none"
    scenes = []
    if args.scenes is not None:
        address += "&scenes=" + urllib.parse.quote(args.scenes, safe=",")
        scenes = ["--scenes", args.scenes]
    servers = [browser.Server(d) for d in page_dirs]
    owner = Browser(["--disable-features=BackForwardCache"] if args.no_bfcache else [])
    ratios = [[] for _ in page_dirs]
    splits = [[] for _ in page_dirs]
    cpu_ratios = [[] for _ in page_dirs]
    try:
        for server in servers:  # the browser's caches warm, as a second visit finds them
            timed_visit(owner, server.url(address))
        if not args.same_tab:
            owner.navigate("about:blank")
        for r in range(1, args.rounds + 1):
            line = f"round {r}:"
            # Each page beside a native run of its own, the pages in turn from
            # a different one each round, so that neither a change in the
            # machine's load nor the place in the round favours one.
            for k in range(len(servers)):
                i = (k + r - 1) % len(servers)
                server = servers[i]
                start, cpu = time.monotonic(), children_cpu_s()
                subprocess.run([args.native, "--seed", "1", "--pace", "none", *scenes, "--frame-log", os.devnull,
                                "--data", data], capture_output=True, check=True)
                native_s, native_cpu_s = time.monotonic() - start, children_cpu_s() - cpu
                if args.same_tab:
                    page = owner
                    page.navigate("about:blank")
                else:
                    page = Tab(owner)
                try:
                    cpu = owner.cpu_s()
                    page_s = timed_visit(page, server.url(address))
                    page_cpu_s = owner.cpu_s() - cpu
                    split = page_split(page)
                finally:
                    if page is not owner:
                        page.close()
                ratios[i].append(page_s / native_s)
                cpu_ratios[i].append(page_cpu_s / native_cpu_s)
                name = f"page {i + 1}" if len(servers) > 1 else "page"
                line += f"{';' if k else ''} native {native_s * 1000:.0f} ms, {name} {page_s * 1000:.0f} ms, " \
                        f"{page_s / native_s:.2f}x (processor {page_cpu_s / native_cpu_s:.2f}x)"
                if split:
                    splits[i].append(split)
                    line += " ({:.0f} + {:.0f} + {:.0f})".format(*split)
            print(line, flush=True)
    finally:
        owner.close()
        for server in servers:
            server.close()
    if splits[0]:
        print("(a page's split: before its run + the run + after it, in ms)")
    for i, page_dir in enumerate(page_dirs):
        name = f"page {i + 1} ({page_dir})" if len(page_dirs) > 1 else "the page"
        print(f"median ratio of {name} to native: {statistics.median(ratios[i]):.2f}"
              f" (processor time: {statistics.median(cpu_ratios[i]):.2f})")
        if splits[i]:  # a page built before the marks has none
            print("median split of {}: before the run {:.0f} ms, the run {:.0f} ms, after {:.0f} ms".format(
                name, *(statistics.median(split[k] for split in splits[i]) for k in range(3))))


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
