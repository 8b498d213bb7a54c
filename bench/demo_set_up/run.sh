#!/usr/bin/env bash
# The demo's set-up on a fresh clone: each round clones the repository's
# committed state afresh (into build/bench-demo-set-up, removed at the end)
# and times there, as ./scripts/demo.sh runs them, scripts/setup.sh (with
# every package installed already) and `cmake --preset win64`; then it lists
# the Wine prefixes the clone holds (none: the demo makes its own only when
# it runs). OLVEX_BENCH_REFS names the commits to clone, rounds alternating
# between them (default: HEAD), so that a change is held against the commit
# before it in one run. With --whole, the last round's clone then runs the
# whole demo and lists the prefixes it left. Medians come last; the load
# average first and last.
#   [OLVEX_BENCH_REFS="<commit> HEAD"] bench/demo_set_up/run.sh [rounds] [--whole]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-5}
whole=${2:-}
read -r -a refs <<<"${OLVEX_BENCH_REFS:-HEAD}"
work=$root/build/bench-demo-set-up
trap 'rm -rf "$work"' EXIT

prefixes() {  # the Wine prefixes under a folder, one a line
  find "$1" -name system.reg -printf '%h\n' 2>/dev/null | sed "s|^$1/||" | sort
}
now() { date +%s.%N; }
since() { echo "$(now) $1" | awk '{printf "%.2f", $1 - $2}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

echo "load average before: $(uptime)"
declare -A setups configures
for ((round = 1; round <= rounds; round++)); do
  for ref in "${refs[@]}"; do
    rm -rf "$work"
    git clone -q "$root" "$work/olvex"
    git -C "$work/olvex" checkout -q --detach "$(git -C "$root" rev-parse "$ref")"
    cd "$work/olvex"
    start=$(now)
    ./scripts/setup.sh >/dev/null
    setup=$(since "$start")
    start=$(now)
    cmake --preset win64 >/dev/null
    configure=$(since "$start")
    setups[$ref]+="$setup "
    configures[$ref]+="$configure "
    echo "round $round, $ref: setup.sh $setup s, cmake --preset win64 $configure s;" \
      "prefixes: $(prefixes "$work/olvex" | tr '\n' ' ')"
    cd "$root"
  done
done
for ref in "${refs[@]}"; do
  # shellcheck disable=SC2086
  echo "$ref, median of $rounds: setup.sh $(median ${setups[$ref]}) s," \
    "cmake --preset win64 $(median ${configures[$ref]}) s (goal: configure under 15 s)"
done
if [[ $whole == --whole ]]; then
  cd "$work/olvex"
  start=$(now)
  status=0
  ./scripts/demo.sh >"$work/demo.log" 2>&1 || status=$?
  echo "the whole demo (${refs[-1]}): exit $status after $(since "$start") s; its last lines:"
  tail -4 "$work/demo.log"
  echo "prefixes after the demo: $(prefixes "$work/olvex" | tr '\n' ' ')"
  cd "$root"
fi
echo "load average after: $(uptime)"
