#!/usr/bin/env bash
# How fast the Scan dialog answers while Quarantine All removes a pest of
# many files: builds bench_quarantine_all (the win64 preset, with the program
# it drives) and runs it on a display and in a Wine prefix of its own. It
# prints each round's answers while the files were there (median and
# longest wait) and the removal's seconds, then the longest wait of all
# rounds against the goal of 200 ms. The load average comes first and last.
#   bench/quarantine_all/run.sh [rounds] [files]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
export OLVEX_BENCH_ROUNDS=${1:-3}
export OLVEX_BENCH_FILES=${2:-5000}

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target bench_quarantine_all >/dev/null
echo "load average before: $(uptime)"
"$root/scripts/gui-run.sh" --prepare-template "$build/gui-template"
"$root/scripts/gui-run.sh" --template "$build/gui-template" \
  --prefix "$build/gui-prefixes/bench_quarantine_all" \
  --screenshots "$build/screenshots/bench_quarantine_all" --timeout 7200 \
  -- "$build/client/main/bench_quarantine_all.exe"
echo "load average after: $(uptime)"
