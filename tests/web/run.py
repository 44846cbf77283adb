"""The page's tests (tools/web.sh --test runs them after building), several at
once, each with a browser of its own:

  - outputs.py: the wasm build under node writes the native build's frame
    log and WAV; the page's virtual clock its frame logs; bad parameters and
    a user's data directory stop as the command line does;
  - mixer.py: a virtual run's music from the mixer worker, without it, and
    from a worker that fails;
  - live.py: a live run in Chromium (the set-up dialogue, frames, sound,
    rows, Esc), a tab in the background, the page's keys, the watching keys;
  - player.py, lifecycle.py, offline.py: taps on a phone, the position
    slider, links, the Media Session and manifest, the looks, a freeze and
    the back-forward cache, the offline copy and its cache rule, the size,
    the screenshots.

Each test's lines are printed together when it ends, with its time; then
"N passed, N failed". Exits 1 on a failure."""

import argparse
import concurrent.futures
import os
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import checks  # noqa: E402
import lifecycle  # noqa: E402
import live  # noqa: E402
import mixer  # noqa: E402
import offline  # noqa: E402
import outputs  # noqa: E402
import player  # noqa: E402


def run_test(test, arguments):
    """One test in this thread: its lines, and how long it took."""
    lines = checks.begin_test()
    start = time.monotonic()
    try:
        test(*arguments)
    except Exception as error:  # a broken step is a failure, the rest still run
        checks.check(test.__name__, False, f"{type(error).__name__}: {error}")
        lines.extend("     " + line for line in traceback.format_exc().splitlines()[-3:])
    return lines, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--screenshot", help="where the live run's screenshot goes")
    parser.add_argument("--only", help="run only the tests whose names contain this")
    # Each test's browser takes up to two cores while it plays: count the
    # cores this process may run on (taskset, a container's CPU set), not
    # the machine's.
    jobs = max(1, min(6, len(os.sched_getaffinity(0)) // 2))
    parser.add_argument("--jobs", type=int, default=jobs, help=f"tests run at once ({jobs} here)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    native = checks.native_program(root)
    t = checks
    with tempfile.TemporaryDirectory() as work:
        screenshot = args.screenshot or os.path.join(root, "build", "wasm", "live-smoke.png")
        server = browser.Server(os.path.join(root, "build", "web"))
        # The longest first, so that the short ones fill in beside them.
        tests = [
            (live.test_live_watching_keys, (root, work, native, server)),
            (live.test_live, (root, work, native, server, screenshot)),
            (offline.test_offline, (t, root, work)),
            (offline.test_screenshots, (t, root, server)),
            (live.test_live_page_keys_and_background, (root, work, native, server)),
            (outputs.test_node, (root, work, native)),
            (lifecycle.test_freeze, (t, work, native, server)),
            (outputs.test_page_virtual, (root, work, native, server)),
            (mixer.test_mixer, (t, root, server)),
            (player.test_position, (t, work, native, server)),
            (player.test_links, (t, work, native, server)),
            (player.test_phone, (t, server)),
            (player.test_virtual_replay, (t, server)),
            (player.test_looks, (t, server)),
            (player.test_player_parts, (t, server)),
            (outputs.test_user_data, (root, work, native, server)),
            (offline.test_program_missing, (t, root, work)),
            (offline.test_sizes, (t, root)),
        ]
        chosen = [(test, arguments) for test, arguments in tests if not args.only or args.only in test.__name__]
        start = time.monotonic()
        try:
            with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
                running = {pool.submit(run_test, test, arguments): test for test, arguments in chosen}
                for done in concurrent.futures.as_completed(running):
                    lines, seconds = done.result()
                    print(f"-- {running[done].__name__} ({seconds:.1f} s)", flush=True)
                    for line in lines:
                        print(line, flush=True)
        finally:
            server.close()
        print(f"live run's screenshot: {screenshot}")
    failed = checks.results.count(False)
    print(f"{len(checks.results) - failed} passed, {failed} failed, in {time.monotonic() - start:.0f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
