#!/usr/bin/env bash
# The browser build in headless Chromium over a connection throttled to 10 Mbit/s: time from
# navigation to an interactive menu, from Play to level 1, the bytes transferred (compressed)
# before the menu, and main-thread CPU in play against a bare SDL page built the same way.
# Prints medians; the machine may be busy, so compare figures of one run only.
#   bench/web.sh [BUILD_DIR] [RUNS] [SECONDS]     (build-web, 3, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
runs=${2:-3}
secs=${3:-5}
[ -f "$build/site/index.html" ] || { echo "no site in $build/site: run scripts/web first"; exit 2; }
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
cmake --build "$build" --target bench_BarePage >/dev/null
exec python3 bench/web/web_bench.py --site "$build/site" --bare "$build/bare" --runs "$runs" --seconds "$secs"
