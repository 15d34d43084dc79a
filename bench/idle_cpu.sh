#!/usr/bin/env bash
# Measures the CPU an idle main menu costs: starts the game in a virtual X display, waits for it
# to settle, then reads its CPU time over a window of seconds.
#   bench/idle_cpu.sh [EXECUTABLE] [SECONDS]
set -euo pipefail
exe=${1:-build/QuorpleInvader}
secs=${2:-10}
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)"; exit 2; }
home=$(mktemp -d)
d=$((300 + RANDOM % 400))
Xvfb ":$d" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xv=$!
trap 'kill $gp $xv 2>/dev/null; rm -rf "$home"' EXIT
sleep 0.5
HOME=$home DISPLAY=":$d" SDL_AUDIODRIVER=dummy "$exe" >/dev/null 2>&1 & gp=$!
sleep 3
tick=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$gp/stat"; }
a=$(cpu); sleep "$secs"; b=$(cpu)
awk -v a="$a" -v b="$b" -v t="$tick" -v s="$secs" \
  'BEGIN { printf "idle main menu: %.2f%% of one core over %d s\n", (b - a) / t / s * 100, s }'
