#!/usr/bin/env bash
# The Windows installer under Wine: a silent install for the current user lays out the game, its
# Start menu entry and its entry in the list of programs; the silent uninstall removes them and
# leaves what the player added. Usage: installer.sh SETUP.exe WORKDIR
set -euo pipefail
setup="$1"; work="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="$work/wine-installer"
rm -rf "$prefix" "$prefix-home"
run() { "$root/scripts/wine-run" --prefix "$prefix" "$@"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
# Wine's server outlives the programs for a while and keeps writing the prefix's registry.
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

run "$setup" /S
WINEPREFIX="$prefix" wineserver -w
user_dir="$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)"
dir="$user_dir/AppData/Local/Programs/Quorple Invader"
for f in QuorpleInvader.exe QuorpleInvader.com Uninstall.exe README.txt LICENSE.txt music.wav fire.wav \
         Levels/1/AlienBug1.png Levels/3/Audio/music.mp3; do
  [ -f "$dir/$f" ] || fail "the install has no $f"
done
link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorple Invader.lnk"
[ -f "$link" ] || fail "no Start menu entry"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorpleInvader'
run reg.exe query "$key" /v DisplayName 2>/dev/null | tr -d '\r' | grep -q "Quorple Invader" ||
  fail "no entry in the list of programs"
run reg.exe query "$key" /v UninstallString 2>/dev/null | tr -d '\r' | grep -q 'Uninstall.exe' ||
  fail "the programs entry names no uninstaller"
echo "installed: $(find "$dir" -type f | wc -l) files, Start menu entry, programs entry"

# The installed game answers from a console.
run "$dir/QuorpleInvader.exe" --version 2>/dev/null | tr -d '\r' | grep -q '^QuorpleInvader [0-9]' ||
  fail "the installed game does not print its version"
run "$dir/QuorpleInvader.com" --version 2>/dev/null | tr -d '\r' | grep -q '^QuorpleInvader [0-9]' ||
  fail "the installed console companion does not print the game's version"

# A level pack of the player's own stays when the game goes.
mkdir -p "$dir/Levels/9" && echo mine > "$dir/Levels/9/note.txt"
run "$dir/Uninstall.exe" /S
WINEPREFIX="$prefix" wineserver -w
[ ! -e "$dir/QuorpleInvader.exe" ] || fail "the uninstaller left the game"
[ ! -e "$dir/Levels/1" ] || fail "the uninstaller left a level pack"
[ ! -e "$link" ] || fail "the uninstaller left the Start menu entry"
[ -f "$dir/Levels/9/note.txt" ] || fail "the uninstaller removed the player's own files"
if run reg.exe query "$key" >/dev/null 2>&1; then fail "the uninstaller left the programs entry"; fi
echo "uninstalled: game, Start menu entry and programs entry gone; the player's files kept"
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
rm -rf "$prefix" "$prefix-home" 2>/dev/null || true  # the next run clears what is left
