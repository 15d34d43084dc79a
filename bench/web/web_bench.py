#!/usr/bin/env python3
"""Start-up and play of the browser build in headless Chromium, over a connection throttled to
10 Mbit/s, against a bare SDL page built the same way. See bench/web.sh."""

import argparse
import http.server
import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.join(ROOT, "web"))
import cdp  # noqa: E402
import serve  # noqa: E402

MBIT = 10
INSPECT = "window.qiInspect = path => JSON.parse(Module.ccall('qi_inspect', 'string', ['string'], [path]));"


def serve_folder(folder):
    handler = lambda *a, **k: serve.SiteHandler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def throttle(page):
    page.send("Network.setCacheDisabled", {"cacheDisabled": True})
    page.send("Network.emulateNetworkConditions", {
        "offline": False, "latency": 20,
        "downloadThroughput": MBIT * 1e6 / 8, "uploadThroughput": MBIT * 1e6 / 8})


def wait(page, expression, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if page.evaluate(expression):
                return
        except cdp.ProtocolError:
            pass
        time.sleep(0.02)
    raise RuntimeError(f"timed out: {expression}")


def busy_seconds(page):
    metrics = {m["name"]: m["value"] for m in page.send("Performance.getMetrics")["metrics"]}
    return metrics["TaskDuration"]


COUNT_FRAMES = "if (!window.qiFrames) { window.qiFrames = 1; (function tick() { window.qiFrames++; requestAnimationFrame(tick); })(); }"


def cpu_share(page, seconds):
    """The page's main-thread busy time per second of wall time, and per frame the browser
    painted (on a machine so busy that the page's thread is always at work, the share says
    nothing and the time per frame still does)."""
    page.evaluate(COUNT_FRAMES)
    frames0, before, t0 = page.evaluate("window.qiFrames"), busy_seconds(page), time.monotonic()
    time.sleep(seconds)
    busy, frames = busy_seconds(page) - before, page.evaluate("window.qiFrames") - frames0
    return busy / (time.monotonic() - t0), busy / max(1, frames)


def centre(page, path):
    c = page.evaluate(f"qiInspect({path!r})")
    return c["x"] + c["width"] / 2, c["y"] + c["height"] / 2


def one_run(site_url, cpu_seconds):
    browser = cdp.Browser()
    try:
        page = browser.new_page()
        page.send("Emulation.setDeviceMetricsOverride", {"width": 900, "height": 506, "deviceScaleFactor": 1, "mobile": False})
        page.send("Performance.enable")
        throttle(page)
        page.navigate(site_url)
        wait(page, "typeof Module !== 'undefined' && Module.calledRun && typeof window.qiStartedAt === 'number'")
        page.evaluate(INSPECT)
        wait(page, "qiInspect('MainMenuFrame').visible")
        menu_ms = page.evaluate("window.qiMenuAt || window.qiStartedAt")
        before_menu = page.evaluate(
            "(() => { const t = window.qiMenuAt || window.qiStartedAt;"
            " const nav = performance.getEntriesByType('navigation')[0];"
            " return nav.transferSize + performance.getEntriesByType('resource')"
            ".filter(r => r.responseEnd <= t).reduce((s, r) => s + r.transferSize, 0); })()")
        # What the module's download leaves of that: the game's own start-up.
        module_ms = page.evaluate(
            "Math.max(...performance.getEntriesByType('resource')"
            ".filter(r => r.name.endsWith('.wasm')).map(r => r.responseEnd))")
        # Play, and Continue as soon as the instructions show.
        play_at = page.evaluate("performance.now()")
        page.click(*centre(page, "MainMenuFrame.PlayBTN"))
        wait(page, "qiInspect('InstructionsFrame').visible")
        page.click(*centre(page, "InstructionsFrame.ContinueBTN"))
        wait(page, "qiInspect('Ship').visible")
        level_ms = page.evaluate("performance.now()") - play_at
        time.sleep(1)
        play_cpu, play_frame = cpu_share(page, cpu_seconds)
        return {"menu_s": menu_ms / 1000, "startup_s": (menu_ms - module_ms) / 1000, "level_s": level_ms / 1000,
                "bytes_before_menu": before_menu, "play_cpu": play_cpu, "play_frame": play_frame}
    finally:
        browser.close()


def bare_run(bare_url, cpu_seconds):
    browser = cdp.Browser()
    try:
        page = browser.new_page()
        page.send("Emulation.setDeviceMetricsOverride", {"width": 900, "height": 506, "deviceScaleFactor": 1, "mobile": False})
        page.send("Performance.enable")
        page.navigate(bare_url)
        wait(page, "typeof Module !== 'undefined' && Module.calledRun")
        time.sleep(1)
        return cpu_share(page, cpu_seconds)
    finally:
        browser.close()


def report(label, runs, bare_cpu):
    def median(key):
        return statistics.median(r[key] for r in runs)

    print(f"{label}:")
    print(f"  menu interactive after navigation: {median('menu_s'):.2f} s   (target 5 s)")
    print(f"  of which after the module arrived: {median('startup_s'):.2f} s")
    print(f"  level 1 after Play:                {median('level_s'):.2f} s   (target 2 s)")
    print(f"  transferred before the menu:       {median('bytes_before_menu') / 1e6:.2f} MB (target 4 MB, compressed)")
    print(f"  main-thread CPU in play:           {100 * median('play_cpu'):.1f} %, "
          f"{1000 * median('play_frame'):.2f} ms a frame")
    bare_share, bare_frame = bare_cpu
    if bare_share > 0:
        print(f"  play against the bare page:        {median('play_cpu') / bare_share:.2f} x   (target 2 x); "
              f"a frame: {median('play_frame') / bare_frame:.2f} x")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True, action="append",
                        help="a built site; given more than once, the sites take turns, run by run")
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5)
    args = parser.parse_args()
    servers = [serve_folder(site) for site in args.site]
    bare_server, bare_url = serve_folder(args.bare)
    # Turn by turn, so a machine that gets busier or quieter during the run weighs on every site alike.
    runs = [[] for _ in args.site]
    bare = []
    def again_once(measure, *what):
        # A browser that does not answer on a machine this busy gets one more chance.
        try:
            return measure(*what)
        except (cdp.ProtocolError, RuntimeError) as error:
            print(f"one run failed ({error}); running it again", file=sys.stderr)
            return measure(*what)

    for _ in range(args.runs):
        for i, (_, url) in enumerate(servers):
            runs[i].append(again_once(one_run, url, args.seconds))
        bare.append(again_once(bare_run, bare_url, args.seconds))
    for server, _ in servers:
        server.shutdown()
    bare_server.shutdown()

    bare_cpu = statistics.median(share for share, _ in bare), statistics.median(frame for _, frame in bare)
    print(f"connection: {MBIT} Mbit/s, 20 ms latency; medians of {args.runs} runs")
    for site, site_runs in zip(args.site, runs):
        report(site, site_runs, bare_cpu)
    print(f"main-thread CPU of the bare page:    {100 * bare_cpu[0]:.1f} %, {1000 * bare_cpu[1]:.2f} ms a frame")
    return 0


if __name__ == "__main__":
    sys.exit(main())
