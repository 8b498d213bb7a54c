#!/usr/bin/env bash
# A silent install of this product through the suite's setup against the
# Windows Installer alone on the same package: builds the setup source
# build/win64/setup-qz (the win64 preset) and, in each round, times from
# start to end, each in a fresh Wine prefix of its own copied from one made
# here once (build/win64/bench-setup-install/template):
#   setup:   Tramlet.exe /Silent /NoReboot /Path=...     (the whole install:
#            the suite's files, the package, the product's files, the
#            shortcuts, the trust list and the first update)
#   msiexec: msiexec /i Gorsewatch.msi /qn INSTALLDIR=... NOUPDATE=Yes
#            REBOOT=ReallySuppress                       (the bare package)
# Each prefix's wineserver is up and has run one program before the clock
# starts. The rounds alternate which goes first. It prints each round's
# times, then the medians and their ratio; the load average comes first and
# last.
#   bench/setup_install/run.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
work=$build/bench-setup-install
rounds=${1:-5}
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
. "$root/scripts/wine-env.sh"

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j3 --target Tramlet setup_qz_source >/dev/null
template=$work/template
"$root/scripts/wine-prefix.sh" "$template" >/dev/null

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

# Seconds one install takes in a fresh prefix: "setup" or "msiexec".
time_install() {
  local kind=$1 prefix=$work/prefix-$1 start end
  make_prefix "$prefix"
  (
    wine_env "$prefix"
    "$server" -p </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit >/dev/null 2>&1 || true
    start=$(date +%s.%N)
    if [[ $kind == setup ]]; then
      "$wine" 'C:\setup-qz\Tramlet.exe' /Silent /NoReboot \
        '/Path=C:\Program Files\Kelvan Suite Personal' </dev/null >/dev/null 2>&1 || true
    else
      "$wine" msiexec /i 'C:\setup-qz\qz\Gorsewatch.msi' /qn \
        'INSTALLDIR=C:\Program Files\Kelvan Suite Personal\Kelvan Gorsewatch' NOUPDATE=Yes \
        REBOOT=ReallySuppress </dev/null >/dev/null 2>&1 || true
    fi
    end=$(date +%s.%N)
    # The install must have happened for its time to count.
    [[ -f "$prefix/drive_c/Program Files/Kelvan Suite Personal/Kelvan Gorsewatch/olvex.dll" ]] ||
      echo "$kind: nothing was installed" >&2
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
setup_times=() msiexec_times=()
for ((round = 1; round <= rounds; ++round)); do
  if ((round % 2)); then
    s=$(time_install setup)
    m=$(time_install msiexec)
  else
    m=$(time_install msiexec)
    s=$(time_install setup)
  fi
  setup_times+=("$s") msiexec_times+=("$m")
  printf 'round %d: setup %.2f s, msiexec %.2f s\n' "$round" "$s" "$m"
done
setup_median=$(printf '%s\n' "${setup_times[@]}" | median)
msiexec_median=$(printf '%s\n' "${msiexec_times[@]}" | median)
printf 'median: setup %.2f s, msiexec %.2f s, ratio %.2f (goal <= 2.5)\n' \
  "$setup_median" "$msiexec_median" \
  "$(awk -v s="$setup_median" -v m="$msiexec_median" 'BEGIN { print s / m }')"
echo "load average after: $(uptime)"
