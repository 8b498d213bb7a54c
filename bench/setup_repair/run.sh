#!/usr/bin/env bash
# A repair of this product while its programs run, against a fresh silent
# install, both through the suite's setup: builds the setup source
# build/win64/setup-qz (the win64 preset) and, in each round, times from
# start to end, each in a fresh Wine prefix of its own copied from one made
# here once (build/win64/bench-setup-repair/template):
#   install: Tramlet.exe /Silent /NoReboot /Path=...  into a prefix without
#            the product
#   repair:  the same command over the product installed by it, with the
#            main program (Gorsewatch5.exe) and the background protection
#            (Wakenor.exe, which the install starts) running: setup closes
#            them, runs the package again and starts them again
# Each prefix's wineserver is up and has run one program before the clock
# starts. The rounds alternate which goes first. It prints each round's
# times, then the medians and their ratio; the load average comes first and
# last.
# It runs on a display of its own (xvfb-run).
#   bench/setup_repair/run.sh [rounds]
set -euo pipefail
# The programs run on a display of their own, as a user's do (their windows
# and the protection's tray icon behave otherwise without one).
if [[ ${1:-} != --on-display ]]; then
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" --on-display "$@"
fi
shift
display=$DISPLAY
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
work=$build/bench-setup-repair
rounds=${1:-5}
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
. "$root/scripts/wine-env.sh"

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target Tramlet setup_qz_source setupprobe >/dev/null
template=$work/template
"$root/scripts/wine-prefix.sh" "$template" >/dev/null

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
setup=('C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite")

# A copy of the template: the large system folders as hard links (no
# install rewrites their program images), everything else copied.
make_prefix() {
  local prefix=$1 big=(drive_c/windows/system32 drive_c/windows/winsxs) dir
  rm -rf "$prefix"
  mkdir -p "$prefix"
  tar -C "$template" "${big[@]/#/--exclude=./}" -cf - . | tar -C "$prefix" -xf -
  for dir in "${big[@]}"; do
    [[ -d $template/$dir ]] && cp -al "$template/$dir" "$prefix/$(dirname "$dir")/"
  done
  find "${big[@]/#/$prefix/}" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.nls' \
    -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.tlb' -o -iname '*.acm' -o -iname '*.ocx' \
    -o -iname '*.cpl' -o -iname '*.ax' \) -exec sh -c \
    'for f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done' sh {} +
  cp -r "$build/setup-qz" "$prefix/drive_c/setup-qz"
}

# Whether a program of the prefix runs ("wakenor", "gorsewatch5").
running() {
  [[ $("$wine" "$build/setup/tools/setupprobe.exe" findprocess "$1" 2>/dev/null | tr -d '\r') != 0 ]]
}

# Waits up to 60 s for the program to run; fails the round when it does not.
wait_running() {
  for _ in $(seq 120); do
    running "$1" && return 0
    sleep 0.5
  done
  echo "$1 does not run" >&2
  return 1
}

# Seconds one setup run takes in a fresh prefix: "install", or "repair"
# after an untimed install and with the programs running.
time_setup() {
  local kind=$1 prefix=$work/prefix-$1 start end
  make_prefix "$prefix"
  (
    wine_env "$prefix"
    export DISPLAY=$display
    "$server" -p </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit >/dev/null 2>&1 || true
    if [[ $kind == repair ]]; then
      "$wine" "${setup[@]}" </dev/null >/dev/null 2>&1 || true
      # The main program as a user leaves it open; the install started
      # the protection.
      "$wine" "$product\\Gorsewatch5.exe" </dev/null >/dev/null 2>&1 &
      wait_running wakenor
      wait_running gorsewatch5
    fi
    start=$(date +%s.%N)
    "$wine" "${setup[@]}" </dev/null >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    # The install must have happened for its time to count, and the
    # repair must have started the programs again.
    [[ -f "$prefix/drive_c/Program Files/Kelvan Suite Personal/Kelvan Gorsewatch/olvex.dll" ]] ||
      echo "$kind: nothing was installed" >&2
    if [[ $kind == repair ]]; then
      running wakenor || echo "repair: the protection was not started again" >&2
    fi
    "$server" -k 2>/dev/null || true
    "$server" -w 2>/dev/null || true
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
  )
  rm -rf "$prefix"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "load average before: $(uptime)"
install_times=() repair_times=()
for ((round = 1; round <= rounds; ++round)); do
  if ((round % 2)); then
    i=$(time_setup install)
    r=$(time_setup repair)
  else
    r=$(time_setup repair)
    i=$(time_setup install)
  fi
  install_times+=("$i") repair_times+=("$r")
  printf 'round %d: install %.2f s, repair %.2f s\n' "$round" "$i" "$r"
done
install_median=$(printf '%s\n' "${install_times[@]}" | median)
repair_median=$(printf '%s\n' "${repair_times[@]}" | median)
printf 'median: install %.2f s, repair %.2f s, ratio %.2f (goal <= 2)\n' \
  "$install_median" "$repair_median" \
  "$(awk -v i="$install_median" -v r="$repair_median" 'BEGIN { print r / i }')"
echo "load average after: $(uptime)"
