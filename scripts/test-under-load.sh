#!/usr/bin/env bash
# Runs the Windows suite (ctest --preset win64) with every core held by a
# busy loop, as on a loaded build machine, and prints how long it took. The
# loops end with the suite, whatever its result; the exit code is ctest's.
#
#   scripts/test-under-load.sh [ctest arguments...]    e.g. -j 6, -R home_page
#
# OLVEX_LOAD_LOOPS sets the number of busy loops (default: one per core).
# The win64 preset must have been built (cmake --build --preset win64).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

loops=${OLVEX_LOAD_LOOPS:-$(nproc)}
busy=()
stop_loops() {
  # Only the loops started here, by their own ids.
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${busy[@]}"; do
    wait "$pid" 2>/dev/null
  done
  busy=()
}
trap stop_loops EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < loops; ++i)); do
  bash -c 'while :; do :; done' &
  busy+=("$!")
done
echo "== ${loops} busy loops hold the cores; ctest --preset win64 $*"

start=$SECONDS
ctest --preset win64 "$@"
result=$?
elapsed=$((SECONDS - start))
stop_loops
printf '== win64 suite under load: exit code %d in %dm%02ds (%d busy loops)\n' \
  "$result" "$((elapsed / 60))" "$((elapsed % 60))" "$loops"
exit "$result"
