"""The program's outputs in wasm (run by tests/web/run.py): under node the
frame log and the WAV of the native build, byte for byte (against
tests/golden/ and against the native program's WAV of the same run); in
headless Chromium the page's virtual clock gives the same frame logs (whole
runs and one scene), and a bad parameter or a user's data directory with a
missing file or a picture cut short stops with the command line's text and
code; with ?no-setup a click starts the sound."""

import concurrent.futures
import os
import shutil
import zlib

import browser
from checks import NODE_ENV, check, first_difference, page_pre, page_title, run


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
    # Each run in a browser of its own, side by side.
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        doms = list(pool.map(lambda case: browser.dump_dom(server.url(case[1]), 600000), cases))
    for (name, _, expected_path), dom in zip(cases, doms):
        log = page_pre(dom, "frame-log") or ""
        expected = open(expected_path).read()
        check(f"page, virtual clock: {name}: the frame log", log == expected, first_difference(log, expected))
        check(f"page, virtual clock: {name}: the title", page_title(dom) == "exit 0", repr(page_title(dom)))

    # A bad parameter: the program's message in the address's words (the
    # option named as a parameter) and the address's parameters in place of
    # the command line's usage, exit 64.
    bad = [("seed=x", run([native, "--seed", "x"]).stderr.splitlines()[0].replace("--seed", "seed")),
           ("look=green", "morvademo: look wants sharp or crt")]
    with concurrent.futures.ThreadPoolExecutor(len(bad)) as pool:
        doms = list(pool.map(lambda case: browser.dump_dom(server.url(f"?virtual=1&{case[0]}"), 60000), bad))
    for (query, expected), dom in zip(bad, doms):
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
