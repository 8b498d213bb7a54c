#!/usr/bin/env bash
# The main program's start against a minimal window program: builds
# bench_start_up and bench_minimal_window (the win64 preset, with the program
# and the test support it drives) and runs the benchmark on a display and in
# a Wine prefix of its own. It prints each round's start to a shown window of
# both programs, then their mins, medians and ratio, and what the engine
# check costs. The load average comes first and last.
#   bench/start_up/run.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
export OLVEX_BENCH_ROUNDS=${1:-9}

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target bench_start_up >/dev/null
echo "load average before: $(uptime)"
"$root/scripts/gui-run.sh" --prepare-template "$build/gui-template"
"$root/scripts/gui-run.sh" --template "$build/gui-template" \
  --prefix "$build/gui-prefixes/bench_start_up" \
  --screenshots "$build/screenshots/bench_start_up" --timeout 3000 \
  -- "$build/client/main/bench_start_up.exe"
echo "load average after: $(uptime)"
