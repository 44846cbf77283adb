"""The page as a thing to keep (run by tests/web/run.py, whose helpers `t`
is): the service worker's offline copy and its cache version rule, the
page's size, and the screenshots of the phone and desktop views."""

import concurrent.futures
import gzip
import hashlib
import os
import shutil
import subprocess

import browser

# All of the page, gzipped as a web server sends it, at most this.
kPageBytesGzipped = 1_600_000


def cache_name(directory):
    """The worker's cache by its rule: "morvademo-" and 12 hex digits of the
    sha256 over "NAME HASH" lines of every file but the worker, sorted."""
    lines = ""
    for name in sorted(os.listdir(directory)):
        if name == "morvademo-sw.js" or name.startswith(".") or os.path.isdir(os.path.join(directory, name)):
            continue
        with open(os.path.join(directory, name), "rb") as f:
            lines += f"{name} {hashlib.sha256(f.read()).hexdigest()}\n"
    return "morvademo-" + hashlib.sha256(lines.encode()).hexdigest()[:12]


def played(page, query=""):
    """Whether the page opened and its demo's time moves."""
    if not page.wait_for("window.morvademo && morvademo.presented > 0", 30):
        return False
    frames = page.evaluate("morvademo.demoFrames")
    return bool(page.wait_for(f"morvademo.demoFrames > {frames + 35}", 15))


def test_offline(t, root, work):
    """After one visit the page plays with its server gone; a new build
    (here: one file changed, the worker made again by the build's rule)
    replaces the old cache on the next visit, and the one after shows it."""
    site = os.path.join(work, "site")
    shutil.copytree(os.path.join(root, "build", "web"), site)
    server = browser.Server(site)
    port = server.port
    url = server.url("?seed=1&no-setup")
    page = browser.Page()
    try:
        page.navigate(url)
        first = page.wait_for("navigator.serviceWorker.ready.then(() => navigator.serviceWorker.controller "
                              "&& caches.keys()).then(k => k && k.length && k)", 30)
        t.check("offline: the first visit caches the page by the version rule", first == [cache_name(site)],
                f"{first} against {cache_name(site)}")
        server.close()
        page.call("Page.reload")
        t.check("offline: with the server gone the page plays", played(page))

        with open(os.path.join(site, "index.html"), "a") as f:
            f.write("<!-- the next build -->\n")
        made = subprocess.run(["cmake", "-DMODE=worker", f"-DDIR={site}",
                               f"-DTEMPLATE={root}/src/platform/web/page/morvademo-sw.js.in",
                               "-P", f"{root}/cmake/web-page.cmake"], capture_output=True, text=True)
        server = browser.Server(site, port)
        page.call("Page.reload")
        # A busy machine's browser takes its time to fetch and install the
        # new worker (seconds, with 30 busy loops beside it).
        replaced = page.wait_for(f"caches.keys().then(k => k.length === 1 && k[0] === '{cache_name(site)}' && k)", 90)
        page.call("Page.reload")
        shown = page.wait_for("new XMLSerializer().serializeToString(document).includes('the next build')", 30)
        t.check("offline: a new build's cache replaces the old one, and the page after it is the new build",
                made.returncode == 0 and replaced is not None and replaced != first and bool(shown),
                f"{made.stderr.strip()} caches {first} then {replaced}, new page {shown}")
        t.check("offline: the new build plays", played(page))
        page.pump()
        t.check("offline: nothing on the console's error level", not page.errors, "; ".join(page.errors))
    finally:
        page.close()
        server.close()


def test_program_missing(t, root, work):
    """A page whose program cannot be fetched (the load its html starts
    before its modules run) says so and ends."""
    site = os.path.join(work, "no-program")
    shutil.copytree(os.path.join(root, "build", "web"), site)
    os.remove(os.path.join(site, "morvademo.wasm"))
    server = browser.Server(site)
    page = browser.Page()
    try:
        page.navigate(server.url("?virtual=1&scenes=none"))
        title = page.wait_for("document.title.startsWith('exit') && document.title", 30)
        said = page.evaluate("document.getElementById('messages').textContent")
        t.check("missing program: the page ends and says the program did not load",
                title == "exit abort" and "did not load" in said and "morvademo.wasm: 404" in said,
                f"title {title!r}, messages {said!r}")
    finally:
        page.close()
        server.close()


def test_sizes(t, root):
    """The page's parts and their sizes, gzipped as served: at most 1.6 MB in all."""
    web = os.path.join(root, "build", "web")
    sizes = {}
    for name in sorted(os.listdir(web)):
        with open(os.path.join(web, name), "rb") as f:
            sizes[name] = len(gzip.compress(f.read(), 9, mtime=0))
    total = sum(sizes.values())
    for name, size in sorted(sizes.items(), key=lambda item: -item[1]):
        t.note(f"     {size:>9} bytes gzipped  {name}")
    t.check(f"sizes: the page is {total} bytes gzipped, at most {kPageBytesGzipped}", total <= kPageBytesGzipped)


def test_screenshots(t, root, server):
    """The phone view (portrait, landscape) and the desktop view with the
    bar, on the torus, into build/wasm/ for the README."""
    out = os.path.join(root, "build", "wasm")

    def shoot(view):
        name, size, phone = view
        page = browser.Page()
        try:
            if phone:
                page.phone(*size)
            else:
                page.call("Emulation.setDeviceMetricsOverride", width=size[0], height=size[1],
                          deviceScaleFactor=1, mobile=False)
            page.navigate(server.url("?seed=1&no-setup#t=58"))
            if not t.wait_event(page, "land", 1, 30):
                return None
            page.evaluate("document.activeElement.blur()")
            page.screenshot(os.path.join(out, name + ".png"))
            return name, page.evaluate("document.documentElement.scrollHeight - innerHeight")
        finally:
            page.close()

    views = (("page-phone-portrait", (390, 844), True), ("page-phone-landscape", (844, 390), True),
             ("page-desktop", (1024, 700), False))
    with concurrent.futures.ThreadPoolExecutor(len(views)) as pool:
        shot = [view for view in pool.map(shoot, views) if view]
    shots = [name for name, _ in shot]
    t.check("screenshots: the phone's views and the desktop's, in build/wasm/", len(shots) == 3, str(shots))
    scrolls = {name: overflow for name, overflow in shot if overflow > 0}
    t.check("screenshots: picture, bar and key line fit each view, with nothing to scroll", not scrolls,
            f"scrolls by {scrolls} px")
