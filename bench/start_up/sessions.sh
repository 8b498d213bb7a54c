#!/usr/bin/env bash
# The start-up benchmark's steps (start_up_bench.cpp) in the benchmark's own
# prefix, as scripts/gui-run.sh runs a script (WINE and WINESERVER set): the
# rounds, then one first start in each of a number of fresh wineserver
# sessions, then the report.
#   sessions.sh BENCH_EXE [sessions]
set -euo pipefail
bench=$1
sessions=${2:-5}
"$WINE" "$bench" --gtest_brief=1 --gtest_filter='StartUpBench.Rounds'
for ((session = 0; session < sessions; ++session)); do
  "$WINESERVER" -k
  "$WINESERVER" -w
  # A new server and Wine's own services, as gui-run.sh starts them: the
  # session's "Schedule" service has not been started yet.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
  OLVEX_BENCH_SESSION=$session "$WINE" "$bench" --gtest_brief=1 \
    --gtest_filter='StartUpBench.FirstStartOfASession'
done
"$WINE" "$bench" --gtest_brief=1 --gtest_filter='StartUpBench.Report'
