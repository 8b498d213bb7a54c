#!/usr/bin/env bash
# What this product's package and setup put on a machine, on a display and
# in a prefix of the test's own: installed from setup-qz through the suite's
# setup, the product's folder holds the help file the package compiled, the
# package's File rows carry every program's version, and (the test
# program's steps, qz_installed_files_gui_test.cpp) every program and DLL of
# ours that was installed or shipped has a version resource, and the
# installed main program's Help opens the installed help file.
#   qz_installed_files_gui_test.sh <test program>
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
. "$source_dir/setup/tools/wine_test_lib.sh"
use_runner_prefix "$1"

"$server" -p </dev/null >/dev/null 2>&1 || true
cp -r "$build/setup-qz" "$drive_c/setup-qz"
plain_desktops

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
shared='C:\Program Files\Common Files\Scanner'
msi=$build/setup-qz/qz/Gorsewatch.msi

# --- The package, as built --------------------------------------------------
# A package's File table: each row's name (its short|long form) and version.
file_rows() {
  msiinfo export "$1" File | tr -d '\r' | tail -n +4 | awk -F'\t' '{
    name = $3; sub(/.*\|/, "", name); print name "\t" $5 }'
}
row_version() {
  awk -F'\t' -v name="$1" '$1 == name { print $2 }'
}
file_rows=$(file_rows "$msi")
check "the package installs the help file" yes \
  "$(awk -F'\t' '$1 == "KvQZHelp.chm" { found = 1 } END { print found ? "yes" : "no" }' <<<"$file_rows")"
# The scripted remover's stand-in comes from outside and may stay as it is.
unversioned=$(awk -F'\t' 'tolower($1) ~ /\.(exe|dll)$/ && $1 != "qzclean.exe" && $2 == "" { print $1 }' <<<"$file_rows")
check "every program row of the package has a version" "" "$unversioned"
check "the updater's row has the product's version" 5.6.7.4 "$(row_version Pellory.exe <<<"$file_rows")"
# The engine carries the swap stub, a program with a version of its own:
# the row has the engine's version, not the stub's.
check "the newer package's engine row has the next engine's version" 5.6.8.0 \
  "$(file_rows "$build/setup-qz-variants/newer/Gorsewatch.msi" | row_version olvex.dll)"

# --- Install ------------------------------------------------------------------
check "install exits 0" 0 "$(bounded 300 "$tools/setupprobe.exe" run 'C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite" | tail -n 1)"
check "the help file is installed" yes "$(exists "$product\\KvQZHelp.chm")"
check "... and is the one the build compiled" yes \
  "$(cmp -s "$(unix_path "$product\\KvQZHelp.chm")" "$build/client/main/KvQZHelp.chm" && echo yes || echo no)"
check "... a compiled help file" ITSF "$(head -c 4 "$(unix_path "$product\\KvQZHelp.chm")")"

# The window and version steps: each one must pass.
steps_output=$(QZ_SUITE_FOLDER=$suite QZ_PRODUCT_FOLDER=$product QZ_SHARED_FOLDER=$shared \
  QZ_SETUP_SOURCE='C:\setup-qz' bounded 300 "$program")
echo "$steps_output" | grep -E '^\[ +(OK|FAILED) |^C:\\' || true
check_contains "the steps pass" "[  PASSED  ] 2 tests." "$steps_output"

report
