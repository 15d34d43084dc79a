#!/usr/bin/env bash
# Frames in play: the game on a virtual X display with SDL's software renderer, steered and
# fired at random moments for SECONDS, once with smooth motion and once with --no-smooth, each
# against a bare window (bench_BareWindow) presenting at the rate the game reached and playing
# the music the game plays in level 1 through SDL_mixer, so that both carry a sound thread.
# From the game's --frame-log it prints, as medians of RUNS runs:
#   frames presented per second, frame interval median and 99th percentile,
#   input to the first frame that shows it (median and 99th percentile),
#   CPU in play and CPU of the bare window at the same rate (each with the part of it that
#   SDL's sound thread takes), and the idle main menu's CPU;
#   and the wake-ups a second (times a thread was switched onto the processor) of the game's
#   main thread and its sound thread, and of the bare window's: each costs the same few dozen
#   microseconds however little work follows it.
# Only frames while the ticks run count (a game that ends early counts up to its end).
# The machine may be busy with other work: compare only figures from the same run. Where it is
# busy by turns (a shared virtual machine), BESIDE=1 runs the bare window at the display's rate
# (60 frames a second) at the same time as the game's smooth play, on a part of the screen of
# its own, so both are measured over the same seconds; the no-smooth runs keep the bare window
# after the game.
#   [BESIDE=1] bench/frames.sh [BUILD_DIR] [RUNS] [SECONDS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
secs=${3:-30}
game=$build/QuorpleInvader
bare=$build/bench/bench_BareWindow
music=$build/Levels/1/Audio/music.mp3
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "needs $t (apt-get install xvfb xdotool)"; exit 2; }
done
for x in "$game" "$bare"; do
  [ -x "$x" ] || { echo "missing $x (build with -DQI_BENCHMARKS=ON: targets QuorpleInvader, bench_BareWindow)"; exit 2; }
done
[ -f "$music" ] || { echo "missing $music, the music the bare window plays (build the game's level packs)"; exit 2; }

work=$(mktemp -d)
d=$((300 + RANDOM % 400))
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
# Both programs paint with SDL's software renderer and show its pixels without OpenGL.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Sums what a reader prints for each thread of a process, or for those of its threads whose
# names start with a prefix (SDLAudio: SDL's sound thread): per_thread READER PID [PREFIX].
per_thread() {
  local t s=0 n
  for t in /proc/"$2"/task/*; do
    case "$(cat "$t/comm" 2>/dev/null)" in
      "${3:-}"*)
        n=$("$1" "$t")
        s=$((s + ${n:-0})) ;;
    esac
  done
  echo "$s"
}
# A thread's time on the processor in nanoseconds: from schedstat, where the kernel keeps it
# (exact), else user and system time from stat (in clock ticks).
tick=$(getconf CLK_TCK)
thread_cpu_ns() {
  if [ -r "$1/schedstat" ]; then
    awk '{ print $1 }' "$1/schedstat" 2>/dev/null
  else
    awk -v t="$tick" '{ printf "%d", ($14 + $15) * 1e9 / t }' "$1/stat" 2>/dev/null
  fi
}
# Times a thread was switched onto the processor: voluntary switches (it slept and woke) and
# involuntary ones (it was preempted).
thread_switches() {
  awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$1/status" 2>/dev/null
}
cpu_ns() { per_thread thread_cpu_ns "$@"; }
switches() { per_thread thread_switches "$@"; }
rate() { awk -v a="$1" -v b="$2" -v s="$3" 'BEGIN { printf "%.0f", (b - a) / s }'; }
percent() { awk -v a="$1" -v b="$2" -v s="$3" 'BEGIN { printf "%.2f", (b - a) / 1e9 / s * 100 }'; }

window_of() {
  local w=""
  for _ in $(seq 500); do
    w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1) || true
    [ -n "$w" ] && break
    sleep 0.01
  done
  echo "$w"
}

# Steering and firing at random moments: hold or let go of an arrow, tap fire.
random_play() {
  local until=$(($(date +%s%N) + secs * 1000000000)) held=""
  while [ "$(date +%s%N)" -lt "$until" ]; do
    case $((RANDOM % 5)) in
      0 | 1)
        [ -n "$held" ] && xdotool keyup "$held"
        held=$([ $((RANDOM % 2)) -eq 0 ] && echo Left || echo Right)
        xdotool keydown "$held" ;;
      2) [ -n "$held" ] && xdotool keyup "$held"; held="" ;;
      *) xdotool key space ;;
    esac
    sleep "0.$(printf %03d $((50 + RANDOM % 350)))"
  done
  [ -n "$held" ] && xdotool keyup "$held"
  return 0
}

# The p-th fraction of the numbers on stdin (nearest rank).
pct() { sort -n | awk -v p="$1" '{ v[NR] = $1 } END { i = int(p * NR + 0.999999); if (i < 1) i = 1; print (NR ? v[i] : 0) }'; }

# Figures from one frame log: "fps interval_median interval_p99 latency_median latency_p99".
# Only frames while the ticks ran count: from the first tick to the last frame of a new tick.
figures() {
  local log=$1 span iv lat
  span=$(awk '$2 > 0 && !first { first = NR } $2 > k { last = NR } { k = $2 } END { print first + 0, last + 0 }' "$log")
  iv=$(awk -v s="$span" 'BEGIN { split(s, r, " ") } NR > r[1] && NR <= r[2] { print ($1 - prev) / 1000 } { prev = $1 }' "$log")
  lat=$(awk -v s="$span" 'BEGIN { split(s, r, " ") } NR >= r[1] && NR <= r[2] { for (i = 3; i <= NF; i++) print ($1 - $i) / 1000 }' "$log")
  awk -v s="$span" 'BEGIN { split(s, r, " ") } NR == r[1] { a = $1 } NR == r[2] { b = $1 }
    END { printf "%.2f ", (b > a ? (r[2] - r[1]) / ((b - a) / 1e6) : 0) }' "$log"
  echo "$(pct 0.5 <<<"$iv") $(pct 0.99 <<<"$iv") $(pct 0.5 <<<"$lat") $(pct 0.99 <<<"$lat")"
}

# One run of the game: prints "fps iv50 iv99 lat50 lat99 play_cpu menu_cpu sound_cpu
# main_wakes sound_wakes", and what measure_bare prints of the bare window presenting beside it
# at the rate `beside` asks for (none without). sound_cpu is the part of play_cpu that SDL's
# sound thread took (mixing, decoding the music); main_wakes are those of every other thread.
measure_game() {
  local mode=$1 log=$2 beside=${3:-} home w a b sa sb menu bw ba bb bsa bsb bpid= wa wb ws ws2 bwa bwb bws bws2
  home=$(mktemp -d "$work/home.XXXX")
  local args=(--frame-log "$log")
  [ "$mode" = plain ] && args+=(--no-smooth)
  HOME=$home XDG_CONFIG_HOME=$home/.config "$game" "${args[@]}" >"$home/out" 2>&1 &
  pid=$!
  w=$(window_of "$pid")
  [ -n "$w" ] || { echo "no window from the game; see its output:" >&2; cat "$home/out" >&2; exit 1; }
  sleep 2
  a=$(cpu_ns "$pid"); sleep 5; b=$(cpu_ns "$pid")
  menu=$(percent "$a" "$b" 5)
  if [ -n "$beside" ]; then
    # Apart on the screen, so that neither covers the other; the game keeps the keyboard.
    xdotool windowmove "$w" 0 0
    "$bare" "$beside" "$music" >/dev/null 2>&1 &
    bpid=$!
    bw=$(window_of "$bpid")
    [ -n "$bw" ] || { echo "no window from $bare" >&2; exit 1; }
    xdotool windowmove "$bw" 660 440
    sleep 1
  fi
  # Play on the main menu, Continue on the instructions; the pointer then leaves the window.
  xdotool mousemove --window "$w" 299 218 click 1
  sleep 0.7
  xdotool mousemove --window "$w" 299 309 click 1
  sleep 0.3
  xdotool mousemove 1270 790
  xdotool windowfocus "$w" 2>/dev/null || true
  sleep 1
  local t0 t1
  t0=$(date +%s%N); a=$(cpu_ns "$pid"); sa=$(cpu_ns "$pid" SDLAudio)
  wa=$(switches "$pid"); ws=$(switches "$pid" SDLAudio)
  if [ -n "$bpid" ]; then
    ba=$(cpu_ns "$bpid"); bsa=$(cpu_ns "$bpid" SDLAudio); bwa=$(switches "$bpid"); bws=$(switches "$bpid" SDLAudio)
  fi
  random_play
  b=$(cpu_ns "$pid"); sb=$(cpu_ns "$pid" SDLAudio); t1=$(date +%s%N)
  wb=$(switches "$pid"); ws2=$(switches "$pid" SDLAudio)
  if [ -n "$bpid" ]; then
    bb=$(cpu_ns "$bpid"); bsb=$(cpu_ns "$bpid" SDLAudio); bwb=$(switches "$bpid"); bws2=$(switches "$bpid" SDLAudio)
    kill "$bpid"
    wait "$bpid" 2>/dev/null || true
  fi
  kill -0 "$pid" 2>/dev/null || { echo "the game exited early; see its output:" >&2; cat "$home/out" >&2; exit 1; }
  # SDL turns the signal into a quit: the game closes and its log is complete.
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  local span
  span=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')
  echo "$(figures "$log") $(percent "$a" "$b" "$span") $menu $(percent "$sa" "$sb" "$span")" \
    "$(rate $((wa - ws)) $((wb - ws2)) "$span") $(rate "$ws" "$ws2" "$span")" \
    "${bpid:+ $(percent "$ba" "$bb" "$span") $(rate $((bwa - bws)) $((bwb - bws2)) "$span") $(percent "$bsa" "$bsb" "$span") $(rate "$bws" "$bws2" "$span")}"
}

# The bare window presenting at a rate with the music: prints its CPU, the wake-ups a second of
# its threads but the sound thread, the part of its CPU the sound thread took and that thread's
# wake-ups a second.
measure_bare() {
  local hz=$1 a b sa sb wa wb ws ws2
  "$bare" "$hz" "$music" >/dev/null 2>&1 &
  pid=$!
  [ -n "$(window_of "$pid")" ] || { echo "no window from $bare" >&2; exit 1; }
  sleep 2
  a=$(cpu_ns "$pid"); sa=$(cpu_ns "$pid" SDLAudio); wa=$(switches "$pid"); ws=$(switches "$pid" SDLAudio)
  sleep "$secs"
  b=$(cpu_ns "$pid"); sb=$(cpu_ns "$pid" SDLAudio); wb=$(switches "$pid"); ws2=$(switches "$pid" SDLAudio)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "$(percent "$a" "$b" "$secs") $(rate $((wa - ws)) $((wb - ws2)) "$secs") $(percent "$sa" "$sb" "$secs") $(rate "$ws" "$ws2" "$secs")"
}

echo "run  mode       fps  iv_med  iv_p99  lat_med  lat_p99  play_cpu%  sound_cpu%  bare_cpu%  bare_sound%  menu_cpu%  wakes:main  sound  bare  bare_sound"
for r in $(seq "$runs"); do
  order="smooth plain"
  [ $((r % 2)) -eq 0 ] && order="plain smooth"
  for mode in $order; do
    beside=""
    [ "${BESIDE:-0}" = 1 ] && [ "$mode" = smooth ] && beside=60
    g=$(measure_game "$mode" "$work/frames-$mode-$r.log" $beside)
    if [ -z "$beside" ]; then
      fps=$(awk '{ print $1 }' <<<"$g")
      g="$g $(measure_bare "$fps")"
    fi
    echo "$g" >>"$work/$mode"
    awk -v r="$r" -v m="$mode" '{ printf "%3d  %-7s %6.1f  %6.2f  %6.2f  %7.2f  %7.2f  %9.2f  %10.2f  %9.2f  %11.2f  %9.2f  %10d  %5d  %4d  %10d\n", r, m, $1, $2, $3, $4, $5, $6, $8, $11, $13, $7, $9, $10, $12, $14 }' <<<"$g"
  done
done

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
col() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }

echo
echo "medians of $runs runs of $secs s in play (software renderer, random steering and firing)"
printf "%-36s %10s %10s   %s\n" figure smooth no-smooth "target (smooth)"
row() {
  printf "%-36s %10.2f %10.2f   %s\n" "$1" "$(col smooth "$2")" "$(col plain "$2")" "$3"
}
row "frames presented per second" 1 ">= 57"
row "frame interval median (ms)" 2 ""
row "frame interval p99 (ms)" 3 "<= 1.5 x median"
row "input to present median (ms)" 4 "<= 30"
row "input to present p99 (ms)" 5 "<= 55"
row "CPU in play (%)" 6 ""
row "  of which the sound thread (%)" 8 ""
row "CPU of a bare window, same rate (%)" 11 ""
row "  of which its sound thread (%)" 13 ""
for m in smooth plain; do
  awk '{ print ($11 > 0 ? $6 / $11 : 0) }' "$work/$m" | median >"$work/ratio-$m"
  awk '{ print ($11 - $13 > 0 ? ($6 - $8) / ($11 - $13) : 0) }' "$work/$m" | median >"$work/main-ratio-$m"
done
printf "%-36s %10.2f %10.2f   %s\n" "CPU in play / bare window" "$(cat "$work/ratio-smooth")" "$(cat "$work/ratio-plain")" "<= 2"
printf "%-36s %10.2f %10.2f\n" "  without the sound threads" "$(cat "$work/main-ratio-smooth")" "$(cat "$work/main-ratio-plain")"
row "wake-ups a second: main thread" 9 ""
row "wake-ups a second: sound thread" 10 ""
row "wake-ups a second: bare window" 12 ""
row "wake-ups a second: its sound thread" 14 ""
row "CPU of the idle main menu (%)" 7 "< 1"
