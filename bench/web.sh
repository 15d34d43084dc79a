#!/usr/bin/env bash
# The browser build in headless Chromium over a connection throttled to 10 Mbit/s: time from
# navigation to an interactive menu, from Play to level 1, the bytes transferred (compressed)
# before the menu, and main-thread CPU in play against a bare SDL page built the same way.
# Prints medians; the machine may be busy, so compare figures of one run only: further build
# folders after SECONDS are measured in the same run, taking turns with the first.
#   bench/web.sh [BUILD_DIR] [RUNS] [SECONDS] [OTHER_BUILD_DIR...]     (build-web, 3, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
runs=${2:-3}
secs=${3:-5}
shift $(($# < 3 ? $# : 3))
sites=()
for b in "$build" "$@"; do
  [ -f "$b/site/index.html" ] || { echo "no site in $b/site: run scripts/web first"; exit 2; }
  sites+=(--site "$b/site")
done
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
cmake --build "$build" --target bench_BarePage >/dev/null
exec python3 bench/web/web_bench.py "${sites[@]}" --bare "$build/bare" --runs "$runs" --seconds "$secs"
