#!/usr/bin/env bash
# A repair through the suite's setup mends a foreign registration of the
# engine, in a prefix of the test's own: the product installed from setup-qz
# silently; then the class of "olvex.Scanner" registered to a DLL in a
# user's folder (a stand-in that marks its folder when loaded) in the
# machine's classes, with a version key that claims a newer engine so that
# the product's engine would not register over it, and the same in the
# account's own classes, which Windows shows over the machine's. The same
# package's silent setup must end with the class naming one of the
# product's own engine copies, in the merged view and the machine's, with
# nothing of the engine left in the account's own classes, the stranger's
# DLL never loaded, setup's log naming what it replaced, exit code 0, and
# the command-line scanner scanning. A repair while a program of the
# product takes no request to close ends that program and goes on. Last, a
# repair whose engine refuses to register leaves the stranger's
# registration: it fails with 9040 and its log says why.
#   qz_repair_journey_test.sh <build folder> <source folder>
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
tools=$build/setup/tools
. "$source_dir/setup/tools/wine_test_lib.sh"

setup_prefix "$build/setup/products/prefix-qz-repair"
plain_desktops
cp -r "$build/setup-qz" "$drive_c/setup-qz"

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
shared='C:\Program Files\Common Files\Scanner'
install=('C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite")

# A setup run's whole exit code (the package's own registration prints a
# line of its own before it).
run_setup() {
  probe run "$@" | tail -n 1
}
# A key's default value as reg.exe prints it; empty when missing.
reg_default() {
  win reg query "$1" /ve | awk '
    { line = $0; sub(/^[ \t]+/, "", line) }
    index(line, "(Default)    ") == 1 {
      rest = substr(line, 14)
      sub(/^[A-Z_]+    /, "", rest)
      print rest
      exit
    }'
}
# Sets a key's default value and reads it back (reg.exe fails now and then
# under load).
reg_set_default() {
  local key=$1 data=$2
  for _ in 1 2 3 4 5; do
    win reg add "$key" /ve /t REG_SZ /d "$data" /f >/dev/null
    [[ $(reg_default "$key") == "$data" ]] && return 0
    sleep 1
  done
  echo "reg_set_default: $key stays other than $data" >&2
  return 1
}
lower() {
  tr '[:upper:]' '[:lower:]' <<<"$1"
}
# "own" when a DLL path is one of the product's engine copies.
engine_copy() {
  case $(lower "$1") in
    "$(lower "$product\\olvex.dll")" | "$(lower "$shared\\olvex.dll")") echo own ;;
    *) echo "$1" ;;
  esac
}

check "install exits 0" 0 "$(run_setup "${install[@]}")"
clsid=$(reg_default 'HKCR\olvex.Scanner\CLSID')
check_matches "the scanner's class is registered" '{*-*-*-*-*}' "$clsid"
class_server="CLSID\\$clsid\\InprocServer32"
check "... to one of the product's copies" own "$(engine_copy "$(reg_default "HKCR\\$class_server")")"

# --- A stranger's DLL takes the class --------------------------------------
# Nothing of the product runs while the registration changes: the
# protection that setup started would otherwise meet it first.
"$server" -k 2>/dev/null || true
timeout 60 "$server" -w 2>/dev/null || true
"$server" -p </dev/null >/dev/null 2>&1 || true
profile=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
plant="C:\\users\\$(basename "$profile")\\Foreign\\olvex.dll"
mkdir -p "$profile/Foreign"
cp "$build/client/common/fake_engines/fake_olvex_planted.dll" "$(unix_path "$plant")"
for classes in 'HKLM\Software\Classes' 'HKCU\Software\Classes'; do
  reg_set_default "$classes\\olvex.Scanner\\CLSID" "$clsid"
  reg_set_default "$classes\\$class_server" "$plant"
  reg_set "$classes\\olvex" CurrentVersion 9.0.0.0
done
check "the class names the stranger's DLL" "$plant" "$(reg_default "HKCR\\$class_server")"

# --- The same package's setup again -----------------------------------------
check "the repair exits 0" 0 "$(run_setup "${install[@]}")"
check "the class names one of the product's copies" own \
  "$(engine_copy "$(reg_default "HKCR\\$class_server")")"
check "... in the machine's classes too" own \
  "$(engine_copy "$(reg_default "HKLM\\Software\\Classes\\$class_server")")"
check "... and the version key names the product's engine" \
  "$(python3 "$source_dir/setup/package/file_version.py" "$(unix_path "$product\\olvex.dll")")" \
  "$(reg_value 'HKCR\olvex' CurrentVersion)"
for key in "CLSID\\$clsid" olvex.Scanner olvex; do
  check "no HKCU\\Software\\Classes\\$key" yes "$(key_gone "HKCU\\Software\\Classes\\$key")"
done
check "the stranger's DLL was never loaded" no "$(exists "$plant.loaded")"
check "... and is left where it was" yes "$(exists "$plant")"
check_contains "setup's log names what it replaced" \
  "not one of the product's own copies; setup registers the product's engine in its place and does not load that DLL: $plant" \
  "$(tr -d '\r' <"$drive_c/trombolog.txt")"

# The command-line scanner loads its engine and scans. It gives way (exit
# 3) while the protection setup started runs a pass.
code=''
for _ in $(seq 20); do
  code=$(probe run "$product\\Marvolt.exe" /ignore | tail -n 1)
  [[ -n $code && $code != 3 ]] && break
  sleep 1
done
check "the scanner scans" 0 "$code"

# --- A repair while a program of the product does not close -----------------
# A command-line scanner whose window takes no request: the repair asks it,
# ends it when it stays, says so in its log and goes on.
hung='C:\Hung\Marvolt.exe'
standin "$hung" "delay=600000\r\nwindow1=HungScanner|Kelvan Gorsewatch -- Command Line Scanner\r\nwindowends=none\r\n"
start_background "$hung"
check "the repair with a scanner that does not close exits 0" 0 "$(run_setup "${install[@]}")"
check_contains "... after it asked the scanner to close" \
  "Kelvan Gorsewatch -- Command Line Scanner|16" "$(tr -d '\r' <"$drive_c/standin.log")"
check_contains "... and its log names the program it ended" \
  "Ended a program that did not close when asked: marvolt.exe" \
  "$(tr -d '\r' <"$drive_c/trombolog.txt")"
check "the scanner no longer runs" no "$(running marvolt)"

# --- A repair that cannot register the product's engine ----------------------
# The stranger's DLL again, and a shared copy that claims to be the newest
# engine but refuses to register: the product's copies follow it, the
# stranger's registration stays, and setup says so instead of exit code 0.
"$server" -k 2>/dev/null || true
timeout 60 "$server" -w 2>/dev/null || true
"$server" -p </dev/null >/dev/null 2>&1 || true
reg_set_default "HKLM\\Software\\Classes\\$class_server" "$plant"
reg_set 'HKLM\Software\Classes\olvex' CurrentVersion 9.0.0.0
cp "$build/client/common/fake_engines/fake_olvex_failing.dll" "$(unix_path "$shared\\olvex.dll")"
check "the failed repair exits 9040" 9040 "$(run_setup "${install[@]}")"
check_contains "... and its log says why" \
  "Setup could not make the product's own engine the registered one, so its programs cannot load it: the registration still names $plant" \
  "$(tr -d '\r' <"$drive_c/trombolog.txt")"
check "the stranger's DLL was still never loaded" no "$(exists "$plant.loaded")"

report
