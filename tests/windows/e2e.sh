#!/usr/bin/env bash
# The Windows game under Wine in a real X display (Xvfb): the menu shows, the high-score table
# in Wine's Documents folder is listed with names in other scripts, a setting is switched, level 1
# starts, a minimise and restore in play leaves it paused, and the settings file lands in Wine's
# Documents folder with Windows line ends.
# Usage: e2e.sh GAME.exe WINSHOT.exe WORKDIR [SHOTS_DIR]
set -euo pipefail
exe="$1"; shot="$2"; work="$3"; shots="${4:-$work/e2e-shots}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="$work/wine-e2e"
rm -rf "$prefix" "$prefix-home" "$shots"
mkdir -p "$shots"
run() { "$root/scripts/wine-run" --prefix "$prefix" "$@"; }
fail() { echo "FAILED: $*" >&2; [ -f "$shots/game.log" ] && tail -20 "$shots/game.log" >&2; exit 1; }
run cmd.exe /c exit 0  # makes the prefix before the clock starts
# That Wine session has no display: the game must not join it while it winds down.
WINEPREFIX="$prefix" wineserver -w || true
docs="$prefix-home/Documents"
sqlite3 "$docs/HighScores.s3db" "CREATE TABLE HighScores (Name TEXT NOT NULL, Score INTEGER);
  INSERT INTO HighScores VALUES ('Zoë Ångström', 4200), ('Ελένη', 3100), ('Дмитрий', 2500), ('Σοφία', 1200);"

# A display of its own, and only once it takes connections: a number another X server holds makes
# this Xvfb quit, and then another number is tried.
xvfb=""
for _ in $(seq 20); do
  display=$((300 + RANDOM % 400))
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break 2
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  kill "$xvfb" 2>/dev/null || true
  xvfb=""
done
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
[ -n "$xvfb" ] || fail "no Xvfb display would start"
export DISPLAY=":$display"
# The windows video driver, not the tests' dummy one; no sound card here.
SDL_VIDEODRIVER=windows SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER="${SDL_RENDER_DRIVER:-software}" \
  run "$exe" --verbose >"$shots/game.log" 2>&1 &
game=$!

window=""
for _ in $(seq 300); do
  window="$(xdotool search --name '^Quorple Invader$' 2>/dev/null | head -1)" && [ -n "$window" ] && break
  kill -0 "$game" 2>/dev/null || fail "the game exited before its window showed"
  sleep 0.2
done
[ -n "$window" ] || fail "no game window"
sleep 3

# A screenshot named $1; its number of colours must reach $2, so a blank window fails.
capture() {
  local out colours
  out="$(SDL_VIDEODRIVER=dummy run "$shot" "Z:$shots/$1.png" | tr -d '\r')" || fail "no screenshot of $1"
  colours="${out##* }"; colours="${out% colours}"; colours="${colours##* }"
  [ "$colours" -ge "$2" ] || fail "$1 looks blank ($out)"
  echo "$1: $out"
}
press() { xdotool windowfocus --sync "$window" 2>/dev/null || true; xdotool key --delay 150 "$@"; sleep 1.5; }

capture menu 20
# High Scores is the second button; Escape leaves the table.
press Tab Return
capture highscores 20
grep -q "could not" "$shots/game.log" && fail "the high-score table was not read"
press Escape
# Settings is the main menu's third button; the screen opens on its first switch (Full Screen),
# and Music is two below it.
press Tab Tab Return
capture settings 20
press Tab Tab Return
capture settings-switched 20
cmp -s "$shots/settings.png" "$shots/settings-switched.png" && fail "the settings screen did not change"
# The Main Menu button follows the switches; there Play (focused) and Continue start level 1.
press Tab Return
press Return
capture instructions 20
press Return
sleep 2
capture play 20
grep -q "Levels/1/" "$shots/game.log" || grep -q 'Levels\\1\\' "$shots/game.log" || fail "level 1 was not loaded"
cmp -s "$shots/menu.png" "$shots/play.png" && fail "play looks like the menu"

# Closing the window in play asks "Exit the game?" first, as Escape does, and the window stays;
# N answers No and play goes on.
run taskkill.exe /IM QuorpleInvader.exe >/dev/null 2>&1 || true
sleep 2
kill -0 "$game" 2>/dev/null || fail "closing the window in play quit without asking"
capture close-asked 20
press n
kill -0 "$game" 2>/dev/null || fail "No to the exit question quit the game"

# Minimised and restored in play, as the taskbar does it: the Paused screen is up after the
# restore and play waits for the player, as after the window lost the keyboard.
SDL_VIDEODRIVER=dummy run "$shot" --minimise >/dev/null 2>&1 || fail "the window would not minimise"
sleep 2
SDL_VIDEODRIVER=dummy run "$shot" --restore >/dev/null 2>&1 || fail "the window would not restore"
sleep 2
capture restored 20
sleep 2
capture restored-later 20
cmp -s "$shots/play.png" "$shots/restored.png" && fail "no Paused screen after the restore"
cmp -s "$shots/restored.png" "$shots/restored-later.png" || fail "play went on after the restore by itself"

# Closing the window in play asks first (above); closing again while the question is open closes
# the game, which saves its settings.
run taskkill.exe /IM QuorpleInvader.exe >/dev/null 2>&1 || true
sleep 2
kill -0 "$game" 2>/dev/null || fail "closing the window in play quit without asking"
run taskkill.exe /IM QuorpleInvader.exe >/dev/null 2>&1 || true
for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.2; done
kill -0 "$game" 2>/dev/null && fail "the game did not close"
game=""

ini="$docs/QuorpleInvader.ini"
[ -f "$ini" ] || fail "no settings file in Wine's Documents folder"
cp "$ini" "$shots/"
grep -q $'\r$' "$ini" || fail "the settings file does not end its lines with CR LF"
if grep -v $'\r$' "$ini" | grep -q .; then fail "a line of the settings file lacks its CR"; fi
grep -q $'^MusicEnabled=0\r$' "$ini" || fail "the Music switch was not saved off: $(cat -A "$ini")"
grep -q $'^FullScreenEnabled=0\r$' "$ini" || fail "another switch moved: $(cat -A "$ini")"
echo "settings file: $(tr -d '\r' < "$ini" | tr '\n' ' ')"
