#!/usr/bin/env bash
# The game from a console under Wine: in cmd the bare name runs the console companion beside the
# game, cmd waits for it (its answer comes before what cmd does next) and %ERRORLEVEL% is the
# game's exit code; on a console whose code page is not UTF-8 a name in other scripts reads right;
# run directly or redirected, the exit code and the output (UTF-8) come through too.
# Usage: console.sh GAME_FOLDER WORKDIR
set -euo pipefail
game="$1"; work="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="$work/wine-console"
rm -rf "$prefix" "$prefix-home"
mkdir -p "$work"
run() { "$root/scripts/wine-run" --prefix "$prefix" "$@"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT
[ -f "$game/QuorpleInvader.com" ] || fail "no QuorpleInvader.com beside the game in $game"

# cmd as the player uses it: the bare name, then the exit code on the same line (cmd takes only
# the first line from a pipe; !ERRORLEVEL! is read after the game ran).
said="$(cd "$game" && printf 'QuorpleInvader --no-such-option & echo level=!ERRORLEVEL!\r\n' |
        run cmd.exe /V:ON 2>&1 | tr -d '\r')" || true
complaint="$(printf '%s\n' "$said" | grep -n "unknown option '--no-such-option'" | head -1 | cut -d: -f1)" || true
level="$(printf '%s\n' "$said" | grep -n 'level=' | head -1 | cut -d: -f1)" || true
[ -n "$complaint" ] || fail "the game's answer did not reach cmd: $said"
[ -n "$level" ] || fail "cmd did not go on: $said"
[ "$complaint" -lt "$level" ] || fail "cmd went on before the game answered: $said"
printf '%s\n' "$said" | grep -q 'level=2$' || fail "%ERRORLEVEL% is not the game's exit code 2: $said"
echo "cmd: waited for the game, %ERRORLEVEL% 2"

# A real console (a terminal) on the code page of a US Windows: a name in other scripts reads
# right, where UTF-8 bytes written as they are would come out as other letters.
shown="$(cd "$game" && LANG=C.UTF-8 script -qec \
         "'$root/scripts/wine-run' --prefix '$prefix' cmd.exe /c 'chcp 437 >nul & QuorpleInvader --Zoë-日本'" \
         /dev/null 2>&1 | tr -d '\r')" || true
printf '%s\n' "$shown" | grep -q -- "--Zoë-日本'" || fail "the name did not reach the console whole: $shown"
echo "console: the name whole on code page 437"

# Run directly, and redirected to files: the exit code and the bytes as the game wrote them.
run "$game/QuorpleInvader.com" --version >"$work/console-version.txt" ||
  fail "--version did not exit with 0"
grep -q '^QuorpleInvader [0-9]' "$work/console-version.txt" || fail "no version: $(cat "$work/console-version.txt")"
code=0
run "$game/QuorpleInvader.com" --Ελένη >/dev/null 2>"$work/console-error.txt" || code=$?
[ "$code" = 2 ] || fail "an unknown option exited with $code, not 2"
grep -q -- "--Ελένη" "$work/console-error.txt" || fail "the error does not name the option: $(cat "$work/console-error.txt")"
echo "direct: --version 0, an unknown option 2, the name whole"
