#!/usr/bin/env bash
# The suite's uninstall leaves nothing of the product once the machine has
# restarted, in a prefix of the test's own: installed from setup-qz
# silently (which starts the background protection), the main program
# opened, then removed by the uninstaller in the suite's folder while both
# run. The uninstaller maps the suite's dialog resource library ("ulmres.dll")
# and other files it cannot remove at once: every one of them must wait in
# PendingFileRenameOperations, and after one restart (wineboot -r) no file
# or folder of the product, of the suite or of the engine's shared copy is
# left, only the uninstaller's own cleanup copy, which goes at the restart
# after.
#   qz_uninstall_restart_journey_test.sh <build folder> <source folder>
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
tools=$build/setup/tools
. "$source_dir/setup/tools/wine_test_lib.sh"

setup_prefix "$build/setup/products/prefix-qz-uninstall-restart"
plain_desktops
cp -r "$build/setup-qz" "$drive_c/setup-qz"

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
shared='C:\Program Files\Common Files\Scanner'
session_manager='HKLM\System\CurrentControlSet\Control\Session Manager'

check "install exits 0" 0 "$(probe run 'C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite" | tail -n 1)"
check "the install starts the protection" yes "$(running wakenor)"
start_background "$product\\Gorsewatch5.exe"
check "the main program runs" yes "$(running gorsewatch5)"
check "the suite's dialog resources are installed" yes "$(exists "$suite\\ulmres.dll")"

# --- Removal while the programs run ------------------------------------------
check "xjuninst.exe /u exits 0" 0 \
  "$(probe run "$suite\\xjuninst.exe" /u /Silent /NoReboot | tail -n 1)"
for name in gorsewatch5 wakenor; do
  check "$name no longer runs" no "$(running "$name")"
done
# The uninstaller maps its dialog resources from the suite's folder: they
# cannot go at once and wait for the restart (moved aside first, so the
# names are free at once).
pending=$(reg_value "$session_manager" PendingFileRenameOperations)
for file in ulmres ulmfrm xjvprod xjuninst; do
  check_matches "$file waits for the restart" "*\\Kelvan Suite Personal\\$file.*" "$pending"
done
check "ulmres.dll's name is free at once" no "$(exists "$suite\\ulmres.dll")"

restart
left_after=$(find "$drive_c/Program Files" -ipath '*Kelvan*' -o -ipath '*Common Files/Scanner*' |
  tr '\n' ' ')
check "no file or folder of the product, the suite or the shared engine after the restart" "" \
  "$left_after"
# Nothing of the product anywhere else on drive C, but its setup source and
# the cleanup copy the next restart takes.
strays=$(find "$drive_c" \( -path "$drive_c/setup-qz" -o -ipath "$drive_c/windows/temp/*" \) -prune -o \
  -type f \( -iname 'ulmres.dll' -o -iname 'ulmfrm.dll' -o -iname 'xjvres.dll' -o -iname 'frayle.dll' \
  -o -iname 'xjvprod.dll' -o -iname 'olvex.dll' -o -iname 'xjuninst.exe' -o -iname 'gorsewatch5.exe' \
  -o -iname 'wakenor.exe' \) -print | tr '\n' ' ')
check "no file of the product elsewhere" "" "$strays"

report
