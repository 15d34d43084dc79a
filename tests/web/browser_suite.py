#!/usr/bin/env python3
"""The web build played in headless Chromium, as a player would: through the page's canvas with
mouse, touch and keys. Each test gets a fresh browser profile and the site served on 127.0.0.1.

    browser_suite.py --site DIR [--shots DIR] [TEST ...]

Ends with "N passed, N failed"; the exit status is non-zero when any failed.
"""

import argparse
import http.server
import os
import sys
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "web"))
import cdp  # noqa: E402
import serve  # noqa: E402

INSPECT = """window.qiInspect = path => JSON.parse(Module.ccall('qi_inspect', 'string', ['string'], [path]));"""

# True once the browser's storage holds what the page's Documents folder holds, file for file.
KEPT = """new Promise(done => {
  const folder = '/home/web_user/Documents';
  const files = FS.readdir(folder).filter(n => FS.isFile(FS.stat(folder + '/' + n).mode));
  const open = indexedDB.open(folder);
  open.onerror = () => done(false);
  open.onsuccess = () => {
    const db = open.result;
    const store = db.transaction('FILE_DATA').objectStore('FILE_DATA');
    let left = files.length, same = true;
    if (!left) { db.close(); done(true); return; }
    for (const name of files) {
      const here = FS.readFile(folder + '/' + name);
      const get = store.get(folder + '/' + name);
      get.onsuccess = () => {
        const kept = get.result && get.result.contents;
        same = same && !!kept && kept.length === here.length && kept.every((b, i) => b === here[i]);
        if (--left === 0) { db.close(); done(same); }
      };
      get.onerror = () => { same = false; if (--left === 0) { db.close(); done(false); } };
    }
  };
})"""


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser closed in the middle of a download is no fault of the site.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


class Site:
    """The built site on a port of its own, for the life of the suite."""

    def __init__(self, folder):
        handler = lambda *a, **k: serve.SiteHandler(*a, directory=folder, **k)
        self.server = QuietServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Game:
    """A page of the game and the moves a player makes on it."""

    def __init__(self, browser, url, width=900, height=506, mobile=False, scale=1):
        self.page = browser.new_page()
        self.url = url
        self.page.send("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})
        if mobile:
            self.page.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def open(self):
        self.page.navigate(self.url)
        self.wait_started()

    def reload(self):
        # The old page answers until the new one replaces it: wait for the new one.
        self.page.evaluate("window.qiBeforeReload = true")
        self.page.send("Page.reload", {"ignoreCache": False})
        self.page.wait_for("!window.qiBeforeReload", 30, "the page to reload")
        self.wait_started()

    def wait_started(self, timeout=60):
        self.page.wait_for("typeof Module !== 'undefined' && document.getElementById('loading').style.display === 'none'",
                           timeout, "the game to start")
        self.page.evaluate(INSPECT)
        self.wait(lambda: self.shown("MainMenuFrame"), "the main menu")

    def wait_kept(self):
        """Waits until what the game wrote to its Documents folder is in the browser's storage."""
        self.wait(lambda: self.page.evaluate(KEPT), "the files to reach the browser's storage", timeout=20)

    def control(self, path):
        return self.page.evaluate(f"qiInspect({path!r})")

    def shown(self, path):
        c = self.control(path)
        return bool(c and c["visible"])

    def wait(self, condition, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.1)

    def centre(self, path):
        c = self.control(path)
        assert c and c["visible"], f"{path} is not shown"
        return c["x"] + c["width"] / 2, c["y"] + c["height"] / 2

    def click(self, path):
        self.page.click(*self.centre(path))

    def hold_key(self, key):
        """Holds one arrow key down (None lets go), as a player steering would."""
        codes = {"ArrowLeft": 37, "ArrowRight": 39}
        if key == getattr(self, "held", None):
            return
        if getattr(self, "held", None):
            self.page.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": self.held, "code": self.held,
                                                       "windowsVirtualKeyCode": codes[self.held]})
        if key:
            self.page.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": key, "code": key,
                                                       "windowsVirtualKeyCode": codes[key]})
        self.held = key

    def lose(self, timeout=240):
        """Plays badly on purpose: steers the ship under the aliens' falling shots until the game
        is lost and the name box shows."""
        deadline = time.monotonic() + timeout
        while not self.shown("HighScoresFrame.InputBoxRect"):
            if time.monotonic() > deadline:
                raise AssertionError("timed out losing the game")
            ship = self.control("Ship")
            form = self.control("GameForm")
            if ship and ship["visible"] and form:
                centre = ship["x"] + ship["width"] / 2
                # The aliens' shots are the unnamed sprites of their size above the ship.
                falling = [c for c in form["children"] if not c[0] and c[4] >= 6 and c[2] < ship["y"]]
                if falling:
                    nearest = max(falling, key=lambda c: c[2])
                    aim = nearest[1] + nearest[3] / 2
                    self.hold_key(None if abs(aim - centre) < 8 else "ArrowLeft" if aim < centre else "ArrowRight")
                else:
                    self.hold_key(None)
            time.sleep(0.05)
        self.hold_key(None)

    def canvas_context(self):
        """How the game paints its canvas: "2d" where SDL's software renderer shows its pixels,
        "webgl" where WebGL draws (a canvas keeps the one kind of context it was first given)."""
        return self.page.evaluate("document.getElementById('canvas').getContext('2d') ? '2d' : 'webgl'")

    def start_level_one(self):
        self.click("MainMenuFrame.PlayBTN")
        self.wait(lambda: self.shown("InstructionsFrame"), "the instructions")
        self.click("InstructionsFrame.ContinueBTN")
        self.wait(lambda: self.shown("Ship"), "level 1", timeout=60)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def distinct_colours(png):
    """How many different colours a screenshot has, from the PNG's decoded rows (a blank canvas has one)."""
    import struct
    import zlib
    pos, width, height, data = 8, 0, 0, b""
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {2: 3, 6: 4}[colour]
        elif kind == b"IDAT":
            data += body
        pos += 12 + length
    raw = zlib.decompress(data)
    stride = width * channels
    colours = set()
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        for i in range(0, stride, channels * 7):
            colours.add(bytes(line[i:i + 3]))
        previous = line
    return len(colours)


# ---------------------------------------------------------------------------------------- tests

def test_page_loads_without_errors_and_the_menu_paints(ctx):
    game = ctx.game()
    # A slow connection, so the loading screen can be seen doing its work.
    game.page.send("Network.emulateNetworkConditions", {
        "offline": False, "latency": 40, "downloadThroughput": 4e6 / 8, "uploadThroughput": 4e6 / 8})
    game.page.navigate(game.url)
    bar = "parseFloat(document.getElementById('progress').style.width || '0')"
    game.page.wait_for(f"{bar} > 15 && {bar} < 90", 60, "the loading bar to move")
    ctx.shot(game, "loading")
    game.page.send("Network.emulateNetworkConditions", {
        "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    game.wait_started()
    time.sleep(1.5)
    check(game.control("MainMenuFrame.PlayBTN")["visible"], "the Play button is shown")
    shot = ctx.shot(game, "menu")
    check(distinct_colours(shot) > 40, "the menu is painted, not a blank canvas")
    errors = game.page.errors()
    check(not errors, f"no console errors: {errors}")
    # The module carries each picture once, at the larger size: a screen of ordinary density shows
    # it shrunk rather than blank.
    blank = [t for _, t in game.page.console if "Built-in picture" in (t or "")]
    check(not blank, f"every built-in picture is found: {blank}")


def test_play_and_continue_start_level_one_and_the_frame_changes(ctx):
    game = ctx.game()
    game.open()
    game.start_level_one()
    check(game.shown("ScoreLBL"), "the score shows in play")
    first = game.control("Enemies")
    before = game.page.screenshot()
    # Waited for rather than slept on: a busy machine gives the page fewer frames.
    game.wait(lambda: (game.control("Enemies")["x"], game.control("Enemies")["y"]) != (first["x"], first["y"]),
              "the formation to march", timeout=10)
    after = ctx.shot(game, "play")
    check(before != after, "the picture changes as play goes on")
    # Headless Chromium has no graphics device and only emulates WebGL: the software renderer
    # paints instead, repainting only what changed.
    check(game.canvas_context() == "2d", f"painted by the software renderer ({game.canvas_context()})")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_touch_on_the_arrows_moves_the_ship_and_fire_shoots(ctx):
    game = ctx.game(width=800, height=450, mobile=True, scale=2)
    game.open()
    # A tap (not a click) starts the game, as on a phone.
    for path, wait_for in (("MainMenuFrame.PlayBTN", "InstructionsFrame"), ("InstructionsFrame.ContinueBTN", "Ship")):
        x, y = game.centre(path)
        game.page.touch("touchStart", [(x, y, 1)])
        game.page.touch("touchEnd", [])
        game.wait(lambda: game.shown(wait_for), wait_for, timeout=60)
    start = game.control("Ship")["x"]
    rx, ry = game.centre("RightBTN")
    game.page.touch("touchStart", [(rx, ry, 1)])
    game.wait(lambda: game.control("Ship")["x"] > start + 10, "holding the right arrow to move the ship right",
              timeout=10)
    # A second finger fires while the first still holds the arrow.
    fx, fy = game.centre("FireBTN")
    ship = game.control("Ship")
    shots_before = {tuple(c[1:]) for c in game.control("GameForm")["children"] if not c[0]}
    game.page.touch("touchStart", [(rx, ry, 1), (fx, fy, 2)])
    time.sleep(0.15)
    game.page.touch("touchEnd", [(rx, ry, 1)])
    seen = []

    def shot_above_ship():
        # Polled rather than slept on: a busy machine gives the page fewer frames.
        ship_now = game.control("Ship")
        new = [c for c in game.control("GameForm")["children"] if not c[0] and tuple(c[1:]) not in shots_before]
        seen[:] = new
        centre = ship_now["x"] + ship_now["width"] / 2
        return [c for c in new if c[2] + c[4] <= ship["y"] + 1 and abs(c[1] + c[3] / 2 - centre) < 60]

    try:
        game.wait(shot_above_ship, "a shot", timeout=5)
    except AssertionError:
        check(False, f"a shot flies up from the ship ({seen})")
    game.page.touch("touchEnd", [])
    time.sleep(0.4)
    left = game.control("Ship")["x"]
    time.sleep(0.4)
    check(game.control("Ship")["x"] == left, "the ship stops when the fingers lift")
    # A high-density screen keeps WebGL, emulated or not: only it fills every device pixel.
    check(game.canvas_context() == "webgl", f"drawn through WebGL at scale 2 ({game.canvas_context()})")
    ctx.shot(game, "touch")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_a_lost_game_and_its_typed_name_are_in_the_table_after_a_reload(ctx):
    game = ctx.game()
    game.open()
    game.start_level_one()
    game.lose()
    ctx.shot(game, "name-box")
    game.page.type_text("Tess Ter")
    game.page.key("Enter", "Enter", 13, "\r")
    game.wait(lambda: not game.shown("HighScoresFrame.InputBoxRect"), "the name box to close")
    rows = game.control("HighScoresFrame.ListView1")["items"]
    check(any(r[0] == "Tess Ter" for r in rows), f"the name is in the table: {rows}")
    score = next(r[1] for r in rows if r[0] == "Tess Ter")
    game.wait_kept()
    game.reload()
    game.click("MainMenuFrame.HighScoresBTN")
    game.wait(lambda: game.shown("HighScoresFrame"), "the high scores")
    rows = game.control("HighScoresFrame.ListView1")["items"]
    check(["Tess Ter", score] in rows, f"after a reload the table still has it: {rows}")
    ctx.shot(game, "table-after-reload")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_a_settings_switch_survives_a_reload(ctx):
    game = ctx.game()
    game.open()
    game.click("MainMenuFrame.SettingsBTN")
    game.wait(lambda: game.shown("SettingsFrame"), "the settings")
    check(game.control("SettingsFrame.SoundSwitch")["checked"], "sound starts on")
    game.click("SettingsFrame.SoundSwitch")
    # The page hands the click to the game on its next frame, later on a busy machine.
    game.wait(lambda: not game.control("SettingsFrame.SoundSwitch")["checked"], "the switch to turn off", timeout=10)
    game.click("SettingsFrame.MainMenuBTN")
    game.wait(lambda: game.shown("MainMenuFrame"), "the main menu")
    game.wait_kept()
    game.reload()
    game.click("MainMenuFrame.SettingsBTN")
    game.wait(lambda: game.shown("SettingsFrame"), "the settings")
    check(not game.control("SettingsFrame.SoundSwitch")["checked"], "the switch is still off after a reload")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_hiding_the_page_pauses_play(ctx):
    game = ctx.game()
    game.open()
    game.start_level_one()
    time.sleep(0.5)
    # The page goes behind another tab, as when the player switches away.
    other = ctx.browser.new_page()
    other.send("Page.bringToFront")
    game.wait(lambda: game.page.evaluate("document.visibilityState") == "hidden", "the page to be hidden")
    held = game.control("Enemies")
    game.page.send("Page.bringToFront")
    game.wait(lambda: game.page.evaluate("document.visibilityState") == "visible", "the page to show again")
    time.sleep(1.0)
    check(game.shown("PausedRect"), "play waits under the pause screen")
    still = game.control("Enemies")
    check((still["x"], still["y"]) == (held["x"], held["y"]), "the formation stands still")
    game.click("PausedRect")
    game.wait(lambda: (game.control("Enemies")["x"], game.control("Enemies")["y"]) != (held["x"], held["y"]),
              "a tap to resume play", timeout=10)
    other.close()
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_a_portrait_phone_gets_the_narrow_screen(ctx):
    game = ctx.game(width=390, height=844, mobile=True, scale=3)
    game.open()
    ctx.shot(game, "portrait-menu")
    game.start_level_one()
    time.sleep(0.5)
    ctx.shot(game, "portrait-play")
    width = game.control("GameForm")["width"]
    check(width == 390, f"the game takes the phone's own width ({width})")
    cells = game.control("Enemies")["children"]
    columns = {round(x) for _, x, _, _, _ in cells}
    check(len(cells) == 12 and len(columns) == 4, f"the narrow formation: 4 columns of 3 ({cells})")
    check(all(0 <= x and x + w <= width for _, x, _, w, _ in cells),
          f"every alien is on the narrow screen, {width} wide ({cells})")
    check(game.page.evaluate("document.getElementById('canvas').getBoundingClientRect().width") <= 390,
          "the game fits the phone's width")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_a_second_tab_says_the_game_is_open_elsewhere(ctx):
    first = ctx.game()
    first.open()
    second = ctx.game()
    second.page.navigate(second.url)
    second.page.wait_for("document.getElementById('status').textContent.includes('another tab')", 20,
                         "the open-elsewhere message")
    check(second.page.evaluate("typeof Module === 'undefined'"), "the second page does not start a second game")
    first.page.close()
    second.wait_started()
    check(not second.page.errors(), f"no console errors: {second.page.errors()}")


def test_refused_storage_gives_one_message_and_the_game_plays_on(ctx):
    game = ctx.game()
    game.page.send("Page.addScriptToEvaluateOnNewDocument", {
        "source": "Object.defineProperty(window, 'indexedDB', {get() { return { open() { "
                  "throw new DOMException('refused', 'SecurityError'); } }; }});"})
    game.open()
    game.page.pump()
    notices = [t for level, t in game.page.console if "keep files" in (t or "")]
    check(len(notices) == 1, f"one message about storage: {notices}")
    check(game.page.evaluate("document.getElementById('notice').style.display") == "flex", "the message shows")
    ok = game.page.evaluate("(r => [r.x + r.width / 2, r.y + r.height / 2])"
                            "(document.querySelector('#notice button').getBoundingClientRect())")
    game.page.click(*ok)
    check(game.page.evaluate("document.getElementById('notice').style.display") == "none", "OK closes the message")
    game.start_level_one()
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_a_damaged_high_score_table_is_reported_and_the_game_plays_on(ctx):
    # The table's reader throws and the screen catches: the module's exception handling at work.
    game = ctx.game()
    game.open()
    game.page.evaluate("FS.writeFile('/home/web_user/Documents/HighScores.s3db', 'no table here. '.repeat(100))")
    game.click("MainMenuFrame.HighScoresBTN")
    game.wait(lambda: game.shown("DialogOverlay"), "the message about the table")
    game.page.pump()
    reports = [t for level, t in game.page.console if "damaged or is not a high-score table" in (t or "")]
    check(reports, f"the log names what is wrong with the table: {game.page.console[-5:]}")
    game.page.key("Enter", "Enter", 13, "\r")
    game.wait(lambda: not game.shown("DialogOverlay"), "the message to close", timeout=10)
    check(game.shown("HighScoresFrame"), "the high scores screen shows, empty")
    game.click("HighScoresFrame.ContinueBTN")
    game.wait(lambda: game.shown("MainMenuFrame"), "the main menu")
    game.start_level_one()
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


TESTS = {name[5:]: fn for name, fn in globals().items() if name.startswith("test_")}


class Context:
    def __init__(self, site, shots):
        self.site = site
        self.shots = shots
        self.browser = None

    def game(self, **kwargs):
        return Game(self.browser, self.site.url, **kwargs)

    def shot(self, game, name):
        path = os.path.join(self.shots, name + ".png") if self.shots else None
        return game.page.screenshot(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--shots")
    parser.add_argument("tests", nargs="*")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"no site in {args.site}", file=sys.stderr)
        return 2
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    chosen = args.tests or list(TESTS)
    unknown = [t for t in chosen if t not in TESTS]
    if unknown:
        print(f"unknown tests: {unknown}; known: {list(TESTS)}", file=sys.stderr)
        return 2
    site = Site(args.site)
    passed = failed = 0
    for name in chosen:
        ctx = Context(site, args.shots)
        ctx.browser = cdp.Browser()
        started = time.monotonic()
        try:
            TESTS[name](ctx)
            passed += 1
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
        except Exception:
            failed += 1
            print(f"FAIL {name} ({time.monotonic() - started:.1f} s)", flush=True)
            traceback.print_exc()
        finally:
            ctx.browser.close()
    site.close()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
