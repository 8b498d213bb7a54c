#!/usr/bin/env bash
# Prepares the Wine prefix the tests and the demo run in.
#   wine-prefix.sh <prefix>               create it when missing
#   wine-prefix.sh <prefix> --keep-alive  also start a persistent wineserver
#   wine-prefix.sh <prefix> --stop        stop the prefix's wineserver
set -euo pipefail
prefix=$(realpath -m "$1")
mode=${2:-}
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_env "$prefix"
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver

if [[ $mode == --stop ]]; then
  "$server" -k 2>/dev/null || true
  exit 0
fi

# Sets a value of the new prefix's Wine settings. On a busy machine the
# prefix's first start can still be settling: a few tries, then a clear line.
#   set_setting <key> <name> <data> <what it is, for the error line>
set_setting() {
  local attempt
  for attempt in 1 2 3 4 5; do
    if "$wine" reg add "$1" /v "$2" /d "$3" /f >/dev/null 2>&1; then
      "$server" -w
      return 0
    fi
    "$server" -w
    sleep 2 # truly a time: a pause before the next try
  done
  echo "wine-prefix.sh: $4 could not be set in $prefix" >&2
  exit 1
}

# A lock keeps parallel callers from building the same prefix twice.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [[ ! -f $prefix/.olvex-ready ]]; then
  rm -rf "$prefix"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  # The product's own platform: Windows XP (x64 edition, version 5.2).
  set_setting 'HKCU\Software\Wine' Version winxp64 'the Windows version'
  touch "$prefix/.olvex-ready"
fi
# Windows need a display driver: X11 when a display is there (xvfb-run),
# else Wine's null driver, so programs with hidden windows run headless.
if [[ ! -f $prefix/.olvex-graphics ]]; then
  set_setting 'HKCU\Software\Wine\Drivers' Graphics x11,null 'the display driver'
  touch "$prefix/.olvex-graphics"
fi
flock -u 9

if [[ $mode == --keep-alive ]]; then
  # Start the server and Wine's own services now, detached from our output:
  # a service started later by a test would inherit the test's output pipe
  # and keep its runner waiting. A server already up for the prefix (an
  # earlier run's, or one beside us) is kept: wineserver then says so with
  # status 2.
  status=0
  "$server" -p </dev/null >/dev/null 2>&1 || status=$?
  if ((status != 0 && status != 2)); then
    echo "wine-prefix.sh: wineserver -p failed with status $status" >&2
    exit "$status"
  fi
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exit 0
