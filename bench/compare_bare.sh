#!/usr/bin/env bash
# Measures the game against a bare SDL window (bench_BareWindow: the same size, the default
# renderer, cleared and presented 60 times a second), both on one virtual X display in the same
# run, and prints the medians of five figures for each:
#   window visible after start, peak resident memory in play, anonymous memory in play,
#   CPU of play with no input, CPU of an idle main menu.
# The bare window has no menu and no play: both CPU windows just watch it run.
# The machine may be busy with other work, so compare only figures from the same run.
#   bench/compare_bare.sh [BUILD_DIR] [RUNS] [SECONDS]
# Extra environment for both programs can be given as usual (e.g. SDL_RENDER_DRIVER=software).
set -euo pipefail
build=${1:-build}
runs=${2:-5}
secs=${3:-5}
game=$build/QuorpleInvader
bare=$build/bench/bench_BareWindow
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "needs $t (apt-get install xvfb xdotool)"; exit 2; }
done
for x in "$game" "$bare"; do
  [ -x "$x" ] || { echo "missing $x (build with -DQI_BENCHMARKS=ON: targets QuorpleInvader, bench_BareWindow)"; exit 2; }
done

work=$(mktemp -d)
d=$((300 + RANDOM % 400))
# -noreset: the server must not restart when one program quits, or the next one's window is lost.
Xvfb ":$d" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xv=$!
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  kill $xv 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=":$d"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

tick=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Percent of one core used over the next $secs seconds.
cpu_percent() {
  local a b
  a=$(cpu_ticks "$1")
  sleep "$secs"
  b=$(cpu_ticks "$1")
  awk -v a="$a" -v b="$b" -v t="$tick" -v s="$secs" 'BEGIN { printf "%.2f", (b - a) / t / s * 100 }'
}
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# One program, one run: prints "visible_ms peak_kb anon_kb play_cpu menu_cpu".
# With "warm" it only starts the program and waits for its window, to fill the file and shader
# caches that a player's second start finds full.
measure() {
  local kind=$1 exe=$2 warm=${3:-} home t0 t1 w="" menu play
  home=$(mktemp -d "$work/home.XXXX")
  t0=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$work/cache SDL_AUDIODRIVER=dummy "$exe" >"$home/log" 2>&1 &
  pid=$!
  for _ in $(seq 2000); do
    w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) || true
    [ -n "$w" ] && break
    sleep 0.002
  done
  t1=$(date +%s%N)
  [ -n "$w" ] || { echo "no window from $exe; see its log:" >&2; cat "$home/log" >&2; exit 1; }
  if [ -n "$warm" ]; then
    sleep 1
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    return
  fi
  sleep 2
  menu=$(cpu_percent "$pid")
  if [ "$kind" = game ]; then
    # Play on the main menu, then Continue on the instructions: the game is in play.
    xdotool mousemove --window "$w" 299 218 click 1
    sleep 0.7
    xdotool mousemove --window "$w" 299 309 click 1
    # The pointer leaves the window, so hovering costs nothing while we watch.
    sleep 0.3
    xdotool mousemove 1270 790
    sleep 1.5
  fi
  play=$(cpu_percent "$pid")
  kill -0 "$pid" 2>/dev/null || { echo "$exe exited early; see its log:" >&2; cat "$home/log" >&2; exit 1; }
  echo "$(((t1 - t0) / 1000000)) $(status_kb "$pid" VmHWM) $(status_kb "$pid" RssAnon) $play $menu"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

measure bare "$bare" warm
measure game "$game" warm
echo "run  program  visible_ms  peak_MB  anon_MB  play_cpu%  menu_cpu%"
for r in $(seq "$runs"); do
  # Alternate which goes first, so neither always meets a warmer cache.
  order="bare game"
  [ $((r % 2)) -eq 0 ] && order="game bare"
  for k in $order; do
    exe=$bare
    [ "$k" = game ] && exe=$game
    m=$(measure "$k" "$exe")
    echo "$m" >>"$work/$k"
    awk -v r="$r" -v k="$k" '{ printf "%3d  %-7s  %10d  %7.1f  %7.1f  %9.2f  %9.2f\n", r, k, $1, $2 / 1024, $3 / 1024, $4, $5 }' <<<"$m"
  done
done

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
col() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }

echo
echo "medians of $runs runs ($secs s CPU windows)"
printf "%-34s %10s %10s %14s %12s\n" figure bare game "game vs bare" target
row() {
  local name=$1 c=$2 unit=$3 div=$4 mode=$5 target=$6 b g
  b=$(col bare "$c")
  g=$(col game "$c")
  awk -v n="$name" -v b="$b" -v g="$g" -v u="$unit" -v d="$div" -v m="$mode" -v t="$target" 'BEGIN {
    b /= d; g /= d
    if (m == "ratio") cmp = (b > 0 ? sprintf("%.2fx", g / b) : "n/a")
    else cmp = sprintf("%+.1f %s", g - b, u)
    printf "%-34s %7.1f %-2s %7.1f %-2s %14s %12s\n", n, b, u, g, u, cmp, t
  }'
}
row "window visible after start" 1 ms 1 diff "<= +30 ms"
row "peak resident memory in play" 2 MB 1024 diff "<= +15 MB"
row "anonymous memory in play" 3 MB 1024 diff "<= +8 MB"
row "CPU of play with no input" 4 % 1 ratio "<= 2x"
row "CPU of an idle main menu" 5 % 1 diff "game < 1 %"
