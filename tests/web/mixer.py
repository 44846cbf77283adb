"""The music of a virtual run no one hears, from the page's mixer worker (run
by tests/web/run.py): the run takes the worker's rows and logs the committed
frame log; with no worker it mixes everything itself and logs the same; and
a worker that fails in the middle of the run leaves it to mix on by itself,
with the same log and no error shown."""

import concurrent.futures
import json
import os

import browser


def virtual_run(server, query, test):
    """The page's virtual run with the mixer's test switch `test` (None, 'off'
    or a batch count to fail after): its title, frame log, the mixer's
    record and the page's errors."""
    page = browser.Page()
    try:
        if test is not None:
            page.call("Page.addScriptToEvaluateOnNewDocument", source=f"self.morvademoMixerTest = {json.dumps(test)};")
        page.navigate(server.url(query))
        title = page.wait_for("document.title.startsWith('exit') && document.title", 300, step_s=0.1)
        log = page.evaluate("document.getElementById('frame-log').textContent")
        record = page.evaluate("self.morvademoMixerRecord || null")
        return title, log, record, list(page.errors)
    finally:
        page.close()


def test_mixer(t, root, server):
    golden = open(os.path.join(root, "tests", "golden", "seed1-pace-none.log")).read()
    query = "?virtual=1&seed=1&pace=none"
    cases = [("the worker", None), ("no worker", "off"), ("a worker failing after 12 batches", 12)]
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        runs = list(pool.map(lambda case: virtual_run(server, query, case[1]), cases))
    for (name, test), (title, log, record, errors) in zip(cases, runs):
        t.check(f"mixer: {name}: exit 0, the committed frame log", title == "exit 0" and log == golden,
                f"{title!r}, " + t.first_difference(log or "", golden))
        t.check(f"mixer: {name}: no error on the page", not errors, "; ".join(map(str, errors[:3])))
        record = record or {}
        t.note(f"     mixer: {name}: {record.get('taken')} slices' rows from the worker, "
               f"{record.get('mixedHere')} mixed in the run, given up: {record.get('gaveUp')}")
        if test is None:
            t.check("mixer: the run took the worker's rows, and never gave it up",
                    record.get("taken", 0) > 0 and record.get("gaveUp") is None, json.dumps(record))
        elif test == "off":
            t.check("mixer: with no worker the run mixes every slice itself, asking nothing",
                    record.get("taken") == 0 and record.get("gaveUp") is None, json.dumps(record))
        else:
            t.check("mixer: the failing worker was given up and the run mixed on",
                    "the failure the test asked for" in str(record.get("gaveUp"))
                    and record.get("mixedHere", 0) > 0, json.dumps(record))
