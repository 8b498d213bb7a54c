#!/usr/bin/env bash
# Scans from the main program against the engine's own scans: builds
# bench_scan_dialog (the win64 preset, with the program and the test support
# it drives), makes the folder-scan benchmark's tree once (20,000 files, 1% of
# them pests; kept in build/win64/bench-scan-dialog) with two definition
# sets, one that knows the pests and one that knows none of them, and runs it
# on a display and in a Wine prefix of its own. It prints each round's Custom
# and Standard Scan, from the window and from the engine, each with the
# prefix's CPU time over it (the Wine server's, the program's and its window
# thread's), then the mins, medians and their ratios. The load average
# comes first and last. With
# --busy, every core runs a busy loop for as long as the rounds last. With
# --log it times instead the Scan dialog's opening with an empty and a 5 MB
# activity log. OLVEX_BENCH_OTHER_PROGRAM (a Windows path) names another
# build of Gorsewatch5.exe (the one before a change), timed too, either way.
# OLVEX_BENCH_TRACE=1 prints each program's scan trace among the rounds:
# the milliseconds from Scan Now to each step, and the time the callback and
# the window spent on each part of their work.
#   bench/scan_dialog/run.sh [rounds] [--busy | --log]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
work=$build/bench-scan-dialog
export OLVEX_BENCH_ROUNDS=${1:-5}
mode=${2:-}
export OLVEX_BENCH_WORK=$work
filter=ScanDialogBench.CustomAndStandardScansAgainstTheEngine
[[ $mode == --log ]] && filter=ScanDialogBench.TheScanDialogWithALargeLog

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target bench_scan_dialog olvex_host_tools >/dev/null
if [[ ! -f $work/defs-none/qzfile.dat ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  python3 "$root/bench/folder_scan/make_scan_tree.py" "$work"
  # The same signatures but the pests' own (ids 100-119).
  grep -Ev '^signature 1[01][0-9] ' "$work/defs.txt" >"$work/defs-none.txt"
  "$build/host-tools/tools/olvex-publish" --out "$work/defs-found" "$work/defs.txt" >/dev/null
  "$build/host-tools/tools/olvex-publish" --out "$work/defs-none" "$work/defs-none.txt" >/dev/null
fi
busy_loops=()
stop_busy() {
  ((${#busy_loops[@]} == 0)) || kill "${busy_loops[@]}" 2>/dev/null || true
}
trap stop_busy EXIT
if [[ $mode == --busy ]]; then
  for _ in $(seq "$(nproc)"); do
    sh -c 'while :; do :; done' &
    busy_loops+=($!)
  done
fi
echo "load average before: $(uptime)"
"$root/scripts/gui-run.sh" --prepare-template "$build/gui-template"
"$root/scripts/gui-run.sh" --template "$build/gui-template" \
  --prefix "$build/gui-prefixes/bench_scan_dialog" \
  --screenshots "$build/screenshots/bench_scan_dialog" --timeout 7200 \
  -- "$build/client/main/bench_scan_dialog.exe" --gtest_filter="$filter"
echo "load average after: $(uptime)"
