#!/usr/bin/env bash
# The main program's Log dialog and the background protection's log viewer
# opening the same large activity log: builds bench_log_dialog (the win64
# preset, with the programs and the test support it drives) and runs it on a
# display and in a Wine prefix of its own, as the GUI tests run. For each
# size it prints each round's whole-process time to a usable list in both
# viewers and the time to sort by Pest Name, then the medians and their
# ratios. The load average comes first and last.
#   bench/log_dialog/run.sh [megabytes,...] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
export OLVEX_BENCH_LOG_MB=${1:-0,2,20}
export OLVEX_BENCH_ROUNDS=${2:-3}

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target bench_log_dialog >/dev/null
echo "load average before: $(uptime)"
"$root/scripts/gui-run.sh" --prepare-template "$build/gui-template"
"$root/scripts/gui-run.sh" --template "$build/gui-template" \
  --prefix "$build/gui-prefixes/bench_log_dialog" \
  --screenshots "$build/screenshots/bench_log_dialog" --timeout 7200 \
  -- "$build/client/main/bench_log_dialog.exe"
echo "load average after: $(uptime)"
