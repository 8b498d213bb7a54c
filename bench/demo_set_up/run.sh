#!/usr/bin/env bash
# The demo's set-up on a fresh clone: each round clones the repository's
# committed state afresh (into build/bench-demo-set-up, removed at the end)
# and times there, as ./scripts/demo.sh runs them, scripts/setup.sh (with
# every package installed already) and `cmake --preset win64`; then it lists
# the Wine prefixes the clone holds (none: the demo makes its own only when
# it runs). With --whole, the last round runs the whole demo in its clone
# and lists the prefixes it left. Medians come last; the load average first
# and last.
#   bench/demo_set_up/run.sh [rounds] [--whole]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-5}
whole=${2:-}
work=$root/build/bench-demo-set-up
trap 'rm -rf "$work"' EXIT

prefixes() {  # the Wine prefixes under a folder, one a line
  find "$1" -name system.reg -printf '%h\n' 2>/dev/null | sed "s|^$1/||" | sort
}
seconds() { python3 -c 'import sys, time; print("%.2f" % (time.monotonic() - float(sys.argv[1])))' "$1"; }
now() { python3 -c 'import time; print(time.monotonic())'; }

echo "load average before: $(uptime)"
setups=() configures=()
for ((round = 1; round <= rounds; round++)); do
  rm -rf "$work"
  git clone -q "$root" "$work/olvex"
  cd "$work/olvex"
  start=$(now)
  ./scripts/setup.sh >/dev/null
  setup=$(seconds "$start")
  start=$(now)
  cmake --preset win64 >/dev/null
  configure=$(seconds "$start")
  setups+=("$setup") configures+=("$configure")
  echo "round $round: setup.sh ${setup} s, cmake --preset win64 ${configure} s;" \
    "prefixes: $(prefixes "$work/olvex" | tr '\n' ' ')"
  cd "$root"
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
echo "median of $rounds: setup.sh $(median "${setups[@]}") s, cmake --preset win64" \
  "$(median "${configures[@]}") s (goal: the two under 15 s)"
if [[ $whole == --whole ]]; then
  cd "$work/olvex"
  start=$(now)
  ./scripts/demo.sh >"$work/demo.log" 2>&1
  echo "the whole demo: $(seconds "$start") s; its last lines:"
  tail -5 "$work/demo.log"
  echo "prefixes after the demo: $(prefixes "$work/olvex" | tr '\n' ' ')"
  cd "$root"
fi
echo "load average after: $(uptime)"
