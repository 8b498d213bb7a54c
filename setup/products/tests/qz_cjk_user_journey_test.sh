#!/usr/bin/env bash
# This product for a user whose name holds letters outside the code page
# ("\u674e\u96f7"), on a display and in a prefix of the test's own: the
# prefix's user is renamed before anything of the product runs, the product
# is installed by the suite's silent setup, and then: the protection and the
# command-line scanner each remove a tracking cookie from the user's cookie
# folder; the main program starts with no box (its machine id file kept in
# the user's temporary folder); a Custom Scan of a tree whose folders are
# named outside the code page ends, finds the pests in and after them,
# quarantines them, and Manage Quarantine restores them. The window steps
# are the test program's (qz_cjk_user_journey_test.cpp).
#   qz_cjk_user_journey_test.sh <test program>
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
. "$source_dir/setup/tools/wine_test_lib.sh"
use_runner_prefix "$1"

# A window step of the test program; its verdict line.
step() {
  local output
  output=$(bounded "${2:-400}" "$program" --gtest_filter="CjkUserJourney.$1")
  if grep -qF '[  PASSED  ] 1 test.' <<<"$output"; then
    echo "$output" | grep -E '^(\[ +OK |the cookie|Marvolt)' || true
  else
    echo "$output"
  fi
  check "window step $1" "[  PASSED  ] 1 test." "$(grep -F '[  PASSED  ]' <<<"$output" || true)"
}
setup_run() {
  bounded 400 "$tools/setupprobe.exe" run "$@" | tail -n 1
}

# --- The user -----------------------------------------------------------------
# Wine names the user (and the profile folder under C:\users) after $USER.
# The template's user is renamed throughout, with the server down: its
# profile folder, and every registry value that names it (the registry files
# write a letter outside ASCII as \x and its UTF-16 code).
user=$(printf '\xe6\x9d\x8e\xe9\x9b\xb7')  # U+674E U+96F7 in UTF-8
"$server" -k 2>/dev/null || true
"$server" -w 2>/dev/null || true
old=''
for folder in "$drive_c"/users/*; do
  name=$(basename "$folder")
  [[ $name == Public || $name == "$user" ]] || old=$name
done
if [[ -n $old ]]; then
  mv "$drive_c/users/$old" "$drive_c/users/$user"
  python3 - "$old" "$WINEPREFIX"/*.reg <<'PY'
import re, sys
old, files = sys.argv[1], sys.argv[2:]
pattern = re.compile(r'(users\\\\)' + re.escape(old) + r'(?=\\\\|")', re.IGNORECASE)
for path in files:
    with open(path, encoding='utf-8', errors='surrogateescape') as f:
        text = f.read()
    text = pattern.sub(lambda m: m.group(1) + r'\x674e\x96f7', text)
    with open(path, 'w', encoding='utf-8', errors='surrogateescape') as f:
        f.write(text)
PY
fi
export USER=$user LOGNAME=$user
check "the profile folder is renamed" yes "$([[ -d $drive_c/users/$user ]] && echo yes || echo no)"
check "... and no other is left" "" "$(ls "$drive_c/users" | grep -vxF -e Public -e "$user" || true)"
"$server" -p </dev/null >/dev/null 2>&1 || true
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
step TheUserIsNamedOutsideTheCodePage

cp -r "$build/setup-qz" "$drive_c/setup-qz"
plain_desktops

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
install=('C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite")
run_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'

# --- Installed by the silent setup, the protection removes a cookie ----------
check "the silent install exits 0" 0 "$(setup_run "${install[@]}")"
check "the protection starts with Windows" "\"$product\\Wakenor.exe\"" \
  "$(reg_value "$run_key" KelvanQZAP)"
check "... and runs" yes "$(running wakenor)"
step TheProtectionRemovesATrackingCookieWithinAMinute

# --- The command-line scanner removes a cookie -------------------------------
step StopTheProgramsOfTheProduct
check "the protection has ended" no "$(running wakenor)"
step TheCommandLineScannerRemovesATrackingCookie

# --- The main program starts with no box -------------------------------------
step TheMainProgramStartsWithNoBox

# --- A Custom Scan of folders named outside the code page --------------------
step ACustomScanOfFoldersNamedOutsideTheCodePage 900

report
