#!/usr/bin/env bash
# Background protection idle, with memory and cookie protection on, against
# the same prefix without it: builds bench_protection_idle (the win64 preset,
# with Wakenor.exe and the engine) and runs it on a Wine virtual desktop and
# in a prefix of its own, with the worker's steps caught from Wine's debug
# output. It prints each window's CPU time, then the protection's cost in
# percent of a core and its pass cycle. The load average comes first and
# last.
#   bench/protection_idle/run.sh [rounds] [seconds per window]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
export OLVEX_BENCH_ROUNDS=${1:-3}
export OLVEX_BENCH_SECONDS=${2:-60}

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target bench_protection_idle >/dev/null
echo "load average before: $(uptime)"
"$root/scripts/gui-run.sh" --prepare-template "$build/gui-template"
"$root/scripts/gui-run.sh" --template "$build/gui-template" \
  --prefix "$build/gui-prefixes/bench_protection_idle" \
  --screenshots "$build/screenshots/bench_protection_idle" --timeout 7200 \
  --desktop 1024x768 \
  -- "$root/client/protect/test_programs/with_trace.sh" \
  "$build/client/protect/bench_protection_idle.exe"
echo "load average after: $(uptime)"
