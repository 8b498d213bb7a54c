#!/usr/bin/env bash
# The background protection as a new user meets it, on a display and in a
# prefix of the test's own: the product installed by the suite's silent
# setup, which leaves the recommended settings and starts the protection; a
# tracking cookie planted a few seconds later goes within a minute. The main
# program's Active Protection settings reach the running protection on
# Apply. A second install keeps a settings file that is there as it is. On
# damaged definitions the protection's own settings window and the main
# program's home page both say that it does not protect. The window steps
# are the test program's (qz_protection_journey_test.cpp), run between the
# script's steps.
#   qz_protection_journey_test.sh <test program>
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
. "$source_dir/setup/tools/wine_test_lib.sh"
use_runner_prefix "$1"

# A window step of the test program; its verdict line.
step() {
  local output
  output=$(bounded 400 "$program" --gtest_filter="ProtectionJourney.$1")
  if grep -qF '[  PASSED  ] 1 test.' <<<"$output"; then
    echo "$output" | grep -E '^(\[ +OK |the cookie)' || true
  else
    echo "$output"
  fi
  check "window step $1" "[  PASSED  ] 1 test." "$(grep -F '[  PASSED  ]' <<<"$output" || true)"
}
setup_run() {
  bounded 400 "$tools/setupprobe.exe" run "$@" | tail -n 1
}

"$server" -p </dev/null >/dev/null 2>&1 || true
cp -r "$build/setup-qz" "$drive_c/setup-qz"
plain_desktops

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
install=('C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite")
run_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
settings=$drive_c/ProgramData/XJ/KelvanGorsewatch/qzad.ini
settings_lines() {
  tr -d '\r' <"$settings" 2>/dev/null | paste -sd' ' || true
}

# --- A fresh install protects from its first minute -------------------------
check "no settings before the install" no "$([[ -e $settings ]] && echo yes || echo no)"
check "the silent install exits 0" 0 "$(setup_run "${install[@]}")"
check "it leaves the recommended settings" "mem=on cookies=on heur=off onboot=on" \
  "$(settings_lines)"
check "... in the programs' own format (CR LF lines)" 4 "$(grep -c $'\r$' "$settings" || true)"
check "the protection starts with Windows" "\"$product\\Wakenor.exe\"" \
  "$(reg_value "$run_key" KelvanQZAP)"
check "... and runs" yes "$(running wakenor)"
step AFreshInstallRemovesATrackingCookieWithinAMinute

# --- Apply in the main program reaches the running protection ---------------
"$wine" "$product\\Gorsewatch5.exe" </dev/null >/dev/null 2>&1 &
step ApplyInTheMainProgramReachesTheRunningProtection
check "the settings file says what was applied" "mem=on cookies=on heur=off onboot=on" \
  "$(settings_lines)"

# --- A second install keeps the settings that are there ---------------------
# An older file of two lines: the rest are the programs' defaults.
printf 'mem=off\r\ncookies=on\r\n' >"$settings"
kept=$(mktemp)
trap 'rm -f "$kept"' EXIT
cp "$settings" "$kept"
check "a second install exits 0" 0 "$(setup_run "${install[@]}")"
check "... keeps the settings file as it was" yes \
  "$(cmp -s "$settings" "$kept" && echo yes || echo no)"
check "... and the protection runs again" yes "$(running wakenor)"

# --- Damaged definitions: every window says the same -------------------------
step StopTheProgramsOfTheProduct
python3 - "$(unix_path "$product\\core\\qzinfo.dat")" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
data[len(data) // 2] ^= 0xFF
open(path, 'wb').write(data)
PY
start_background "$product\\Wakenor.exe"
step DamagedDefinitionsTheProtectionsOwnWindowSaysItDoesNotProtect
"$wine" "$product\\Gorsewatch5.exe" </dev/null >/dev/null 2>&1 &
step DamagedDefinitionsTheHomePageSaysTheSame

report
