"""The page's figures, measured beside the native build in one run
(tools/web.sh --figures):

  - the heaviest frames (torus, light): the native benchmark, the same loop
    bodies in wasm under node and in headless Chromium;
  - a whole run under the virtual clock: the native program, wasm under node,
    the page in Chromium (load included);
  - the page's files and their transfer size gzipped;
  - the time from navigation to the first frame on the canvas (localhost, no
    cache; the median of five loads);
  - the time from a seek to each scene's first picture on the canvas;
  - a screenshot of the page playing the torus scene (--screenshot PATH).
"""

import argparse
import gzip
import json
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

NODE_ENV = {**os.environ, "NODE_PATH": "/usr/share/nodejs", "NODE_OPTIONS": "--no-experimental-fetch"}


def frame_figures(text):
    return {k: float(v) for k, v in re.findall(r"(torus_us|light_us) ([0-9.]+)", text)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--screenshot", help="where the torus scene's screenshot goes")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    release = os.path.join(root, "build", "release")
    native = os.path.join(release, "morvademo")
    frames_dir = os.path.join(root, "build", "wasm", "frames")

    # ---- The heaviest frames ---------------------------------------------------------------
    out = os.path.join(root, "build", "wasm", "frames-native.json")
    subprocess.run([os.path.join(release, "bench", "demo_bench"),
                    "--benchmark_filter=TorusFrameGenerated|LightFrame$",
                    f"--benchmark_out={out}", "--benchmark_out_format=json"], capture_output=True)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}
    native_us = {}
    for b in json.load(open(out))["benchmarks"]:
        key = {"BM_TorusFrameGenerated": "torus_us", "BM_LightFrame": "light_us"}.get(b["name"])
        if key:
            native_us[key] = b["real_time"] * scale[b["time_unit"]]
    node_us = frame_figures(subprocess.run(["node", "morvademo-frames.js"], cwd=frames_dir, env=NODE_ENV,
                                           capture_output=True, text=True).stdout)
    frames_server = browser.Server(frames_dir)
    page = browser.Page()
    try:
        page.navigate(frames_server.url())
        page.wait_for("document.title === 'done'", 120)
        chromium_us = frame_figures(page.evaluate("document.getElementById('result').textContent"))
    finally:
        page.close()
        frames_server.close()
    print("heaviest frames, mean microseconds a frame (ratio to native):")
    for key, name in (("torus_us", "torus"), ("light_us", "light")):
        n, w, c = native_us.get(key), node_us.get(key), chromium_us.get(key)
        print(f"  {name:6} native {n:7.1f}   wasm/node {w:7.1f} ({w / n:.2f}x)   "
              f"wasm/Chromium {c:7.1f} ({c / n:.2f}x)")

    # ---- A whole virtual run ------------------------------------------------------------------
    options = ["--seed", "1", "--pace", "none"]
    data = os.path.join(release, "data")
    start = time.monotonic()
    subprocess.run([native, *options, "--frame-log", os.devnull, "--data", data], capture_output=True)
    native_s = time.monotonic() - start
    start = time.monotonic()
    subprocess.run(["node", os.path.join(root, "build", "wasm", "morvademo-node.js"), *options,
                    "--frame-log", os.devnull, "--data", data], env=NODE_ENV, capture_output=True)
    node_s = time.monotonic() - start
    server = browser.Server(os.path.join(root, "build", "web"))
    page = browser.Page()
    try:
        start = time.monotonic()
        page.navigate(server.url("?virtual=1&seed=1&pace=none"))
        page.wait_for("document.title === 'exit 0'", 120, 0.01)
        page_s = time.monotonic() - start
        print(f"whole run under the virtual clock (76 s of demo, frame log): native {native_s:.2f} s, "
              f"wasm/node {node_s:.2f} s, page in Chromium {page_s:.2f} s (load included)")

        # ---- Load to the first frame ------------------------------------------------------------
        page.call("Network.enable")
        page.call("Network.setCacheDisabled", cacheDisabled=True)
        loads = []
        for _ in range(5):
            page.navigate("about:blank")
            time.sleep(0.2)
            page.navigate(server.url("?seed=1"))
            first = page.wait_for("window.morvademo && morvademo.firstFrameMs", 30, 0.01)
            loads.append(first)
        print(f"navigation to the first frame on the canvas, localhost, no cache: median "
              f"{statistics.median(loads):.0f} ms (of {', '.join(f'{v:.0f}' for v in loads)})")

        # ---- Seeks: from the control to the first picture at the target -------------------------
        page.call("Network.setCacheDisabled", cacheDisabled=False)
        page.navigate(server.url("?seed=1&no-setup"))
        page.wait_for("window.morvademo && morvademo.presented > 0 && morvademo.chapters().length", 30)
        page.click("#view")
        # Five rounds over the chapters: the median and the slowest of each.
        chapters = page.evaluate("morvademo.chapters()")
        times = {chapter["name"]: [] for chapter in chapters}
        for _ in range(5):
            for chapter in chapters:
                n = page.evaluate("morvademo.seeks.length")
                page.evaluate(f"morvademo.mediaHandlers.seek({chapter['frame']})")
                seek = page.wait_for(f"morvademo.seeks.length > {n} && morvademo.seeks[{n}]", 30)
                if seek and seek["landed"] == chapter["frame"]:
                    times[chapter["name"]].append(seek["ms"])
        print("seek to each scene's first picture (a fresh run jumping there), ms, median (slowest) of five: " +
              ", ".join(f"{name} {statistics.median(ms):.0f} ({max(ms):.0f})" if len(ms) == 5 else f"{name} -"
                        for name, ms in times.items()))

        if args.screenshot:
            # Through the set-up dialogue, whose Enter lets the sound start.
            page.navigate(server.url("?seed=1&scenes=torus"))
            page.wait_for("window.morvademo && morvademo.presented > 0", 30)
            for _ in range(6):
                time.sleep(0.4)
                page.press("Enter", "Enter", 13, 0.08)
                if page.wait_for("morvademo.audioState() === 'running' && morvademo.row >= 0", 1.0):
                    break
            page.wait_for("morvademo.frameCount >= 148", 30)
            page.screenshot(args.screenshot)
            print(f"screenshot: {args.screenshot}")
    finally:
        page.close()
        server.close()

    # ---- The page's size ------------------------------------------------------------------------
    web = os.path.join(root, "build", "web")
    total_raw = total_gz = 0
    print("the page's files: bytes, gzipped (level 6, as web servers send them):")
    for name in sorted(os.listdir(web)):
        raw = open(os.path.join(web, name), "rb").read()
        gz = len(gzip.compress(raw, 6))
        total_raw += len(raw)
        total_gz += gz
        print(f"  {name:22} {len(raw):9d} {gz:9d}")
    print(f"  {'all':22} {total_raw:9d} {total_gz:9d}  ({total_gz / 1e6:.2f} MB)")


if __name__ == "__main__":
    main()
