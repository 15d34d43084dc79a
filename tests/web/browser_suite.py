#!/usr/bin/env python3
"""The web build played in headless Chromium, as a player would: through the page's canvas with
mouse, touch and keys. Each test gets a fresh browser profile and the site served on 127.0.0.1.

    browser_suite.py --site DIR [--shots DIR] [TEST ...]

Ends with "N passed, N failed"; the exit status is non-zero when any failed.
"""

import argparse
import http.server
import importlib.util
import os
import shutil
import sys
import tempfile
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "web"))
import cdp  # noqa: E402
import serve  # noqa: E402

# The site builder, by its path: its name is taken by Python's own module of that name.
_spec = importlib.util.spec_from_file_location("site_builder", os.path.join(HERE, "..", "..", "web", "site.py"))
site_builder = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(site_builder)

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
    """The built site on a port of its own, for the life of the suite. requests lists the paths
    asked for."""

    def __init__(self, folder):
        self.folder = folder
        self.requests = []
        requests = self.requests

        class Handler(serve.SiteHandler):
            def send_head(self):
                requests.append(self.path.split("?")[0])
                return super().send_head()

        handler = lambda *a, **k: Handler(*a, directory=folder, **k)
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

    def dialog_text(self):
        """The text of the topmost message box, or None when none is open."""
        message = self.control("DialogOverlay.DialogMessage")
        return message["text"] if message and message["visible"] else None

    def tap(self, path):
        x, y = self.centre(path)
        self.page.touch("touchStart", [(x, y, 1)])
        self.page.touch("touchEnd", [])

    def wait_event(self, method, timeout=20):
        """The parameters of this page's next DevTools event of the given kind."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for event in self.page.pump():
                if event["method"] == method:
                    return event.get("params", {})
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {method}")

    def marching(self, seconds=1.0):
        """Whether the formation moves over the given time."""
        before = self.control("Enemies")
        time.sleep(seconds)
        after = self.control("Enemies")
        return (before["x"], before["y"]) != (after["x"], after["y"])

    def canvas_context(self):
        """How the game paints its canvas: "2d" where SDL's software renderer shows its pixels,
        "webgl" where WebGL draws (a canvas keeps the one kind of context it was first given)."""
        return self.page.evaluate("document.getElementById('canvas').getContext('2d') ? '2d' : 'webgl'")

    def open_settings(self):
        self.click("MainMenuFrame.SettingsBTN")
        self.wait(lambda: self.shown("SettingsFrame"), "the settings")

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
    game.open_settings()
    check(game.control("SettingsFrame.SoundSwitch")["checked"], "sound starts on")
    game.click("SettingsFrame.SoundSwitch")
    # The page hands the click to the game on its next frame, later on a busy machine.
    game.wait(lambda: not game.control("SettingsFrame.SoundSwitch")["checked"], "the switch to turn off", timeout=10)
    game.click("SettingsFrame.MainMenuBTN")
    game.wait(lambda: game.shown("MainMenuFrame"), "the main menu")
    game.wait_kept()
    game.reload()
    game.open_settings()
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
    # The player reloads the playing tab: it keeps the game, and the waiting one goes on waiting.
    first.page.send("Page.bringToFront")
    first.reload()
    time.sleep(4)
    check(first.shown("MainMenuFrame"), "the reloaded tab plays")
    check(second.page.evaluate("document.getElementById('status').textContent.includes('another tab')") and
          second.page.evaluate("document.getElementById('loading').style.display !== 'none'"),
          "the waiting tab still waits")
    first.page.close()
    second.wait_started()
    check(not first.page.errors() and not second.page.errors(), "no console errors")


def test_refused_storage_gives_one_message_and_the_game_plays_on(ctx):
    game = ctx.game()
    game.page.send("Page.addScriptToEvaluateOnNewDocument", {
        "source": "Object.defineProperty(window, 'indexedDB', {get() { return { open() { "
                  "throw new DOMException('refused', 'SecurityError'); } }; }});"})
    game.open()
    game.wait(lambda: game.dialog_text(), "the message about storage")
    game.page.pump()
    notices = [t for level, t in game.page.console if "keep files" in (t or "")]
    check(len(notices) == 1, f"one message about storage: {notices}")
    check("keep files" in game.dialog_text(), f"the game shows it: {game.dialog_text()}")
    game.page.key("Enter", "Enter", 13, "\r")
    game.wait(lambda: not game.dialog_text(), "OK to close the message", timeout=10)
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


def test_a_phone_keyboard_types_the_name_and_the_score_is_kept(ctx):
    game = ctx.game(width=390, height=844, mobile=True, scale=3)
    game.page.send("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    game.open()
    check(game.page.evaluate("document.activeElement.id") != "typing", "no text field is focused on the menu")
    game.start_level_one()
    game.lose()
    # A phone shows its keyboard only for a focused text field.
    game.wait(lambda: game.page.evaluate("document.activeElement.id") == "typing", "the page's text field to take the focus")
    ctx.shot(game, "phone-name-box")
    # Okay on an empty box keeps the score and says why.
    game.tap("HighScoresFrame.OkayBTN")
    game.wait(lambda: game.dialog_text(), "a word about the empty name", timeout=10)
    check("Type a name" in game.dialog_text(), f"the hint: {game.dialog_text()}")
    check(game.shown("HighScoresFrame.InputBoxRect"), "the box stays open with the score")
    game.page.key("Enter", "Enter", 13, "\r")
    game.wait(lambda: not game.dialog_text(), "the hint to close", timeout=10)
    game.wait(lambda: game.page.evaluate("document.activeElement.id") == "typing", "the field focused again")
    # A soft keyboard inserts text, an input method composes before it commits, and a paste
    # comes from the clipboard.
    game.page.send("Input.insertText", {"text": "Zo\u00eb"})
    game.page.send("Input.imeSetComposition", {"text": "\u304b", "selectionStart": 1, "selectionEnd": 1})
    game.page.send("Input.imeSetComposition", {"text": "\u304b\u306a", "selectionStart": 2, "selectionEnd": 2})
    game.page.send("Input.insertText", {"text": "\u4eee\u540d"})
    game.page.evaluate("navigator.clipboard.writeText(' T.')")
    game.page.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "v", "code": "KeyV",
                                              "windowsVirtualKeyCode": 86, "modifiers": 2, "commands": ["paste"]})
    game.page.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "v", "code": "KeyV",
                                              "windowsVirtualKeyCode": 86, "modifiers": 2})
    name = "Zo\u00eb\u4eee\u540d T."
    game.wait(lambda: game.control("HighScoresFrame.InputEdit")["text"] == name,
              f"the typed name in the box (it has {game.control('HighScoresFrame.InputEdit')['text']!r})", timeout=10)
    ctx.shot(game, "phone-name-typed")
    game.tap("HighScoresFrame.OkayBTN")
    game.wait(lambda: not game.shown("HighScoresFrame.InputBoxRect"), "the name box to close")
    check(game.page.evaluate("document.activeElement.id") != "typing", "the field lets go of the keyboard")
    rows = game.control("HighScoresFrame.ListView1")["items"]
    check(any(r[0] == name for r in rows), f"the name is in the table: {rows}")
    score = next(r[1] for r in rows if r[0] == name)
    game.wait_kept()
    game.reload()
    game.tap("MainMenuFrame.HighScoresBTN")
    game.wait(lambda: game.shown("HighScoresFrame"), "the high scores")
    rows = game.control("HighScoresFrame.ListView1")["items"]
    check([name, score] in rows, f"after a reload the table still has it: {rows}")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_back_in_play_asks_to_exit_and_leaving_asks_the_browser(ctx):
    game = ctx.game()
    game.open()
    game.start_level_one()
    url = game.page.evaluate("location.href")
    game.page.evaluate("history.back()")
    game.wait(lambda: game.dialog_text() == "Exit the game?", "the exit question after Back")
    ctx.shot(game, "back-exit-question")
    check(game.page.evaluate("location.href") == url and game.shown("Ship"), "the page and the game stay")
    game.page.key("n", "KeyN", 78, "n")
    game.wait(lambda: not game.dialog_text(), "No to close the question", timeout=10)
    check(game.marching(), "play goes on after No")
    # Back works again, for as long as the game is under way.
    game.page.evaluate("history.back()")
    game.wait(lambda: game.dialog_text() == "Exit the game?", "the exit question after a second Back")
    game.page.key("n", "KeyN", 78, "n")
    game.wait(lambda: not game.dialog_text(), "No to close the question", timeout=10)
    # Leaving the page in play asks the browser's own question; staying keeps the game. The
    # question takes the window's focus, so play holds under the pause screen, as for any lost
    # focus, and a tap plays on.
    game.page.evaluate("window.qiSamePage = true; setTimeout(() => location.reload(), 0)")
    dialog = game.wait_event("Page.javascriptDialogOpening")
    check(dialog.get("type") == "beforeunload", f"the browser asks before leaving: {dialog}")
    game.page.send("Page.handleJavaScriptDialog", {"accept": False})
    game.wait(lambda: game.shown("PausedRect"), "play held under the pause screen", timeout=10)
    check(game.page.evaluate("window.qiSamePage === true") and game.page.evaluate("location.href") == url,
          "the page stays after staying")
    check(game.shown("Ship") and not game.marching(), "the game stays, held")
    game.click("PausedRect")
    game.wait(lambda: game.marching(0.5), "a tap to play on after staying", timeout=10)
    # Yes to the question: the main menu, and Back leaves the page again without a question.
    game.page.evaluate("history.back()")
    game.wait(lambda: game.dialog_text() == "Exit the game?", "the exit question")
    game.page.key("y", "KeyY", 89, "y")
    game.wait(lambda: game.shown("MainMenuFrame"), "the main menu after Yes")
    game.wait(lambda: game.page.evaluate("history.state === null"), "the game's history entry to go")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_a_settings_change_survives_a_reload_right_after_it(ctx):
    game = ctx.game()
    game.open()
    game.open_settings()
    game.click("SettingsFrame.MusicSwitch")
    game.wait(lambda: not game.control("SettingsFrame.MusicSwitch")["checked"], "the switch to turn off", timeout=10)
    # No leaving the screen: the page goes as soon as what was written is in the browser's storage.
    game.wait_kept()
    game.reload()
    game.open_settings()
    check(not game.control("SettingsFrame.MusicSwitch")["checked"], "the switch is still off after the reload")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_full_storage_is_said_over_play_on_a_phone_and_later_saves_are_tried(ctx):
    game = ctx.game(width=390, height=844, mobile=True, scale=3)
    game.open()
    origin = game.url.rstrip("/")
    game.start_level_one()
    check(game.marching(), "play runs")
    # The quota for the site falls below what it holds already: the next write fails at commit.
    game.page.send("Storage.overrideQuotaForOrigin", {"origin": origin, "quotaSize": 1})
    game.tap("SoundBTN")
    game.wait(lambda: game.dialog_text(), "the message about full storage", timeout=20)
    check("storage is full" in game.dialog_text(), f"it says the storage is full: {game.dialog_text()}")
    ctx.shot(game, "phone-storage-full")
    box = game.control("DialogOverlay")
    screen = game.control("GameForm")
    inner = [c for c in box["children"]]
    check(all(0 <= c[1] and c[1] + c[3] <= screen["width"] + 0.5 for c in inner),
          f"the message fits the phone's width ({inner}, {screen['width']})")
    check(not game.marching(), "play holds while the message is open")
    game.page.key("Enter", "Enter", 13, "\r")
    game.wait(lambda: not game.dialog_text(), "the message to close", timeout=10)
    check(game.marching(), "play goes on after the message")
    # Room again: the next change is written, with everything the page holds.
    game.page.send("Storage.overrideQuotaForOrigin", {"origin": origin})
    game.tap("SoundBTN")
    game.wait_kept()
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_the_full_screen_switch_follows_the_browser(ctx):
    game = ctx.game()
    game.open()
    game.open_settings()
    game.click("SettingsFrame.FullScreenSwitch")
    # A page goes full screen in a click's own handler: the game asks for it a frame after the
    # click, so it comes with the next one.
    game.wait(lambda: game.control("SettingsFrame.FullScreenSwitch")["checked"], "the switch to turn on", timeout=10)
    game.page.click(5, 5)
    game.wait(lambda: game.page.evaluate("!!document.fullscreenElement"), "the page to go full screen", timeout=10)
    check(game.control("SettingsFrame.FullScreenSwitch")["checked"], "the switch is on")
    # The browser leaves full screen by itself, as on Escape.
    game.page.evaluate("document.exitFullscreen()")
    game.wait(lambda: not game.control("SettingsFrame.FullScreenSwitch")["checked"], "the switch to follow", timeout=10)
    time.sleep(0.5)
    check(game.canvas_context() == "2d", "painted by the software renderer")
    shot = ctx.shot(game, "after-full-screen")
    check(distinct_colours(shot) > 40, "the settings are painted again, not a blank canvas")
    game.click("SettingsFrame.MainMenuBTN")
    game.wait(lambda: game.shown("MainMenuFrame"), "the main menu")
    # Settings kept from a visit that ended in full screen: the next visit starts windowed, and
    # its switch says so.
    game.page.evaluate("FS.writeFile('/home/web_user/Documents/QuorpleInvader.ini', "
                       "'[Settings]\\r\\nMusicEnabled=1\\r\\nSoundEnabled=1\\r\\nFullScreenEnabled=1\\r\\n')")
    game.wait_kept()
    game.reload()
    game.open_settings()
    check(not game.control("SettingsFrame.FullScreenSwitch")["checked"], "the switch shows the windowed page")
    game.click("SettingsFrame.MainMenuBTN")
    game.wait(lambda: game.shown("MainMenuFrame"), "the main menu")
    game.click("MainMenuFrame.PlayBTN")
    game.wait(lambda: game.shown("InstructionsFrame"), "the instructions")
    time.sleep(0.5)
    check(not game.page.evaluate("!!document.fullscreenElement"), "the first clicks of the visit stay windowed")
    check(not game.page.errors(), f"no console errors: {game.page.errors()}")


def test_a_new_deploy_fetches_only_what_changed_and_is_taken_after_the_game(ctx):
    folder = tempfile.mkdtemp(prefix="qi-deploy-")
    shutil.copytree(ctx.site.folder, folder, dirs_exist_ok=True)
    site = Site(folder)
    try:
        game = Game(ctx.browser, site.url)
        game.open()
        game.page.wait_for("navigator.serviceWorker.controller !== null", 180, "the offline copy to be made")
        game.start_level_one()
        # A new build where only the page changed.
        with open(os.path.join(folder, "index.html"), "a") as f:
            f.write("<!-- deploy 2 -->\n<meta name=\"qi-deploy\" content=\"2\">\n")
        names = [os.path.relpath(os.path.join(d, n), folder).replace(os.sep, "/")
                 for d, _, files in os.walk(folder) for n in files if n != "sw.js"]
        site_builder.write_worker(os.path.join(HERE, "..", "..", "web"), folder, "deploy-2", names)
        del site.requests[:]
        game.page.evaluate("navigator.serviceWorker.getRegistration().then(r => r.update()).then(() => true)")
        game.page.wait_for("document.getElementById('line').textContent.includes('when this game is over')", 60,
                           "the page to say a new version is ready")
        fetched = sorted(set(site.requests))
        check(set(fetched) <= {"/sw.js", "/", "/index.html"}, f"only the changed page is downloaded: {fetched}")
        time.sleep(4)
        check(game.shown("Ship") and game.page.evaluate("!document.querySelector('meta[name=qi-deploy]')"),
              "never taken in play")
        game.page.key("Escape", "Escape", 27)
        game.wait(lambda: game.dialog_text() == "Exit the game?", "the exit question")
        game.page.key("y", "KeyY", 89, "y")
        game.page.wait_for("!!document.querySelector('meta[name=qi-deploy]')", 30, "the new version to be taken")
        game.wait_started()
        check(not game.page.errors(), f"no console errors: {game.page.errors()}")
    finally:
        site.close()
        shutil.rmtree(folder, ignore_errors=True)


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
