#!/usr/bin/env bash
# The main program's start against a minimal window program and against the
# same program importing the main program's libraries: builds bench_start_up
# and both yardsticks (the win64 preset, with the program and the test
# support it drives) and runs the benchmark's steps (sessions.sh) on a
# display and in a Wine prefix of its own. It prints each start to a shown
# window, the first starts of fresh wineserver sessions, then mins, medians,
# both ratios and what the engine check costs. The load average comes first
# and last.
#   bench/start_up/run.sh [rounds] [sessions]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
export OLVEX_BENCH_ROUNDS=${1:-9}
sessions=${2:-5}

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target bench_start_up >/dev/null
echo "load average before: $(uptime)"
"$root/scripts/gui-run.sh" --prepare-template "$build/gui-template"
"$root/scripts/gui-run.sh" --template "$build/gui-template" \
  --prefix "$build/gui-prefixes/bench_start_up" \
  --screenshots "$build/screenshots/bench_start_up" --timeout 3000 \
  -- "$root/bench/start_up/sessions.sh" "$build/client/main/bench_start_up.exe" "$sessions"
echo "load average after: $(uptime)"
