#!/usr/bin/env bash
# This product through its life on one machine, on a display and in a
# prefix of the test's own: installed from setup-qz through the suite's
# setup, updated to a newer definition set from a loopback server, upgraded
# with the newer package while the background protection and the main
# program run; something quarantined; removed as a user watches it and
# silently; installed again, once as a user watches it; restarted twice in
# between. Every install starts the background protection at once and with
# Windows. A swap stub value and an update record that name a user's files
# must leave them as they were. The newer definitions and the newer engine
# must survive the
# upgrade, the programs must run again after it, the quarantine sessions
# and the exclusions must survive every removal and come back, a reinstall
# with the package's older definitions must claim no update and let the
# daily update fetch the newer ones at once, and nothing else of the
# product may be left. Last, an upgrade while another program holds the
# engine must ask for the restart, which then finishes it. The window steps
# are the test program's (qz_journey_gui_test.cpp), run between the
# script's steps.
#   qz_journey_gui_test.sh <test program>
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
. "$source_dir/setup/tools/wine_test_lib.sh"
use_runner_prefix "$1"
publish=$build/host-tools/tools/olvex-publish

# A window step of the test program; its verdict line.
step() {
  local output
  output=$(bounded 400 "$program" --gtest_filter="Journey.$1")
  if grep -qF '[  PASSED  ] 1 test.' <<<"$output"; then
    echo "$output" | grep -E '^\[ +OK ' || true
  else
    echo "$output"
  fi
  check "window step $1" "[  PASSED  ] 1 test." "$(grep -F '[  PASSED  ]' <<<"$output" || true)"
}
# Starts a program of the prefix and lets it run on.
start() {
  "$wine" "$@" </dev/null >/dev/null 2>&1 &
}
setup_run() {
  bounded 400 "$tools/setupprobe.exe" run "$@" | tail -n 1
}
# A registry value that must be there: reg.exe, like any program start
# under load, now and then fails, so an empty answer is asked again.
reg_present() {
  local value='' _
  for _ in 1 2 3; do
    value=$(reg_value "$1" "$2")
    [[ -n $value ]] && break
    sleep 1
  done
  echo "$value"
}
file_version() {
  python3 "$source_dir/setup/package/file_version.py" "$(unix_path "$1")"
}
# The data version each definition file has in the update record.
record() {
  tr -d '\r' <"$(unix_path "$product\\core\\lfinfo.dat")" | paste -sd' '
}
record_of() {
  echo "qzfile.dat $1 qzinfo.dat $1 qzloc.dat $1"
}
same_set() {
  local folder=$1 name
  for name in qzinfo.dat qzfile.dat qzloc.dat; do
    cmp -s "$folder/$name" "$(unix_path "$product\\core\\$name")" || { echo no; return; }
  done
  echo yes
}
activity_log() {
  cat "$drive_c"/ProgramData/XJ/KelvanGorsewatch/QZv5Log.txt 2>/dev/null | tr -d '\r' || true
}
# A scan by the command-line scanner that only lists what it finds. It gives
# way (exit 3) while another program holds the scan's mutexes (the updater,
# a scan of the main program), and under load a Wine start now and then
# fails without a word: either way it is tried again.
scan_listing() {
  local code
  for _ in $(seq 20); do
    code=$(setup_run "$product\\Marvolt.exe" /ignore)
    if [[ -n $code && $code != 3 ]]; then
      [[ $code == 0 ]] || echo "     the scanner exited $code"
      return 0
    fi
    sleep 1
  done
  echo "FAIL the scanner gave way or did not start 20 times"
  failures=$((failures + 1))
}
zeta_finds() {
  grep -c 'Detected,OlvexTest.Trojan.Zeta' <<<"$(activity_log)" || true
}
# The quarantine sessions on disk: their archives' names, ";" apart.
sessions() {
  find "$(unix_path "$product\\Quarantine")" -maxdepth 1 -name '*.zip' -printf '%f\n' 2>/dev/null |
    sed 's/\.zip$//' | sort | paste -sd';' || true
}
pending_renames() {
  reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager' PendingFileRenameOperations
}
# yes once a program of that name runs (a minute at the most), else no.
comes_running() {
  local _
  for _ in $(seq 60); do
    [[ $(running "$1") == yes ]] && { echo yes; return; }
    sleep 1
  done
  echo no
}
ours_running() {
  local name list=""
  for name in gorsewatch5 wakenor marvolt pellory dunmere; do
    [[ $(running "$name") == yes ]] && list+="$name "
  done
  echo "$list"
}

"$server" -p </dev/null >/dev/null 2>&1 || true
cp -r "$build/setup-qz" "$drive_c/setup-qz"
cp -r "$build/setup-qz" "$drive_c/setup-qz-newer"
cp "$build/setup-qz-variants/newer/"* "$drive_c/setup-qz-newer/qz/"
# A source whose product DLL claims more than its package installs: setup
# runs the package and then fails.
cp -r "$drive_c/setup-qz-newer" "$drive_c/setup-qz-ahead"
cp "$build/setup-qz-variants/ahead/xjvprod.dll" "$drive_c/setup-qz-ahead/qz/"
plain_desktops

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
pests='C:\Program Files\OlvexTest'
run_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
run_once='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce'
install_old=('C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite")
install_new=('C:\setup-qz-newer\Tramlet.exe' /Silent /NoReboot "/Path=$suite")
next_engine=$(python3 "$source_dir/setup/package/file_version.py" "$build/olvex/next/olvex.dll")

# The update server's newer set: the bundled samples and a day later a pest
# the package's set does not know. Its program and suite channels offer
# nothing.
work=$(mktemp -d)
http_out=$work/server.txt
python3 "$source_dir/testing/http_server.py" --root "$work/site" >"$http_out" 2>&1 &
http_pid=$!
trap 'kill "$http_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/site" "$work/defs/pests/OlvexTest"
port=''
for _ in $(seq 100); do
  port=$(sed -n 's/^OLVEX_HTTP_PORT=//p' "$http_out")
  [[ -n $port ]] && break
  sleep 0.1
done
check "the update server listens" yes "$([[ -n $port ]] && echo yes || echo no)"
cp "$source_dir/samples/pests/OlvexTest/"* "$work/defs/pests/OlvexTest/"
printf 'MZ made-up pest of the upgrade journey, found the day before\n' \
  >"$work/defs/pests/OlvexTest/zeta.exe"
{
  cat "$source_dir/samples/sample.defs"
  printf '\nblock 2004-06-01 10:00:00\n'
  printf 'pest 1006 "OlvexTest.Trojan.Zeta" "Trojan"\n'
  printf 'signature 1006 file "pests/OlvexTest/zeta.exe"\n'
  printf 'file 1006 "%%PROGRAM_FILES%%\\OlvexTest\\zeta.exe"\n'
} >"$work/defs/newer.defs"
"$publish" --update-set "$work/site/updates" --url "http://127.0.0.1:$port/updates" \
  "$work/defs/newer.defs" >/dev/null
for channel in program suite; do
  mkdir -p "$work/site/$channel"
  head -n 9 "$work/site/updates/qzmaster.dat" | sed 's/^entries .*/entries 0\r/' \
    >"$work/site/$channel/qzmaster.dat"
done
mkdir -p "$(unix_path "$pests")"
cp "$work/defs/pests/OlvexTest/alpha.exe" "$work/defs/pests/OlvexTest/zeta.exe" \
  "$(unix_path "$pests")/"

# Start with Windows as the settings ask: the Run value names the installed
# program, and the program runs.
starts_protection() {
  check "$1: the protection starts with Windows" "\"$product\\Wakenor.exe\"" \
    "$(reg_present "$run_key" KelvanQZAP)"
  check "$1: ... and runs" yes "$(running wakenor)"
}
data_folder=$drive_c/ProgramData/XJ/KelvanGorsewatch
# What the updater keeps of its last update, and the line the home page
# shows for it.
last_update() {
  sed -n 's/^lastupdate=//p' "$data_folder/qzv5upd.ini" 2>/dev/null | tr -d '\r' || true
}
update_history() {
  head -n 1 "$data_folder/qzupdateshistory.txt" 2>/dev/null | tr -d '\r' || true
}
loopback_urls() {
  printf 'coreurl=http://127.0.0.1:%s/updates/qzmaster.dat\r\nprogurl=http://127.0.0.1:%s/program/qzmaster.dat\r\ntromburl=http://127.0.0.1:%s/suite/qzmaster.dat\r\n' \
    "$port" "$port" "$port" >"$(unix_path "$product\\updateurls.ini")"
}

# --- Install, then the update ---------------------------------------------
check "install exits 0" 0 "$(setup_run "${install_old[@]}")"
starts_protection "the silent install"
check "the package's set is installed" yes "$(same_set "$build/samples/definitions")"
check "the update record gives the package's set" "$(record_of 4040112)" "$(record)"
loopback_urls
check "the update exits 0" 0 "$(setup_run "$product\\Pellory.exe" /noninteractive)"
bounded 120 "$tools/setupprobe.exe" waitprocess dunmere 5000 >/dev/null
check "the update brought the newer set" yes "$(same_set "$work/site/updates")"
check "the update record gives the newer set" "$(record_of 4060110)" "$(record)"
# The suite channel publishes nothing: it leaves no empty record behind.
check "the suite channel wrote no empty record" no "$(exists "$suite\\lfinfo.dat")"
check "the update is on record" yes \
  "$([[ $(last_update) -gt 0 && -n $(update_history) ]] && echo yes || echo no)"
scan_listing
check "the updated pest is found" 1 "$(zeta_finds)"

# --- Hostile values the installed product reads ---------------------------
# A user's folder with a document, a DLL and files bearing the definition
# files' names: a swap stub value and an update record that name them leave
# them as they were.
victims="$drive_c/Data"
mkdir -p "$victims"
printf 'the thesis, chapter one\r\n' >"$victims/thesis.doc"
cp "$(unix_path "$product\\olvex.dll")" "$victims/payload.dll"
for name in qzfile.dat qzinfo.dat qzloc.dat; do
  printf "the user's own %s\r\n" "$name" >"$victims/$name"
done
victims_hash() {
  (cd "$victims" && sha256sum -- * | sha256sum | cut -c1-16)
}
kept_victims=$(victims_hash)
# The swap stub an engine update leaves in the install folder, and its value
# naming the document and the DLL, which the next client start finds.
cp "$build/client/update/stub/Swavel.exe" "$(unix_path "$product\\Swavel.exe")"
reg_set "$run_once" qzupdstub "\"$product\\Swavel.exe\" \"C:\\Data\\thesis.doc\" \"C:\\Data\\payload.dll\""
scan_listing
check "a hostile swap value: the user's files stay as they were" "$kept_victims" "$(victims_hash)"
check "... the value is removed" "" "$(reg_value "$run_once" qzupdstub)"
check "... no class names the user's files" 0 \
  "$(win reg query 'HKCR\CLSID' /s | grep -ci 'C:\\Data\\' || true)"
check_contains "... and the activity log says why" "was refused and the value removed" \
  "$(activity_log | grep -F 'Update problem' | grep -F qzupdstub || true)"
# An update record whose paths lead to the user's folder, the Windows folder
# and the drive's root, each with a version older than the server's.
printf 'C:\\Data\\qzfile.dat\r\n4040112\r\n%%WINDIR%%\\qzinfo.dat\r\n4040112\r\n..\\..\\..\\..\\..\\..\\..\\qzloc.dat\r\n4040112\r\n' \
  >"$(unix_path "$product\\core\\lfinfo.dat")"
check "a hostile update record: the update exits 0" 0 "$(setup_run "$product\\Pellory.exe" /noninteractive)"
bounded 120 "$tools/setupprobe.exe" waitprocess dunmere 5000 >/dev/null
check "... the user's files stay as they were" "$kept_victims" "$(victims_hash)"
check "... nothing in the Windows folder or the root" "no no no no no no" \
  "$(for name in qzfile.dat qzinfo.dat qzloc.dat; do
       printf '%s %s ' "$(exists "C:\\windows\\$name")" "$(exists "C:\\$name")"
     done | sed 's/ $//')"
check "... the newer set stays in place" yes "$(same_set "$work/site/updates")"
check "... and its record names the set's own files" "$(record_of 4060110)" "$(record)"
refusals=$(find "$(unix_path "$product")" -iname qzv5log.log -exec cat {} + 2>/dev/null |
  grep -F 'Update record path refused' || true)
check "... each refusal is in the engine log" "yes yes yes" \
  "$(for line in 'c:\data\qzfile.dat' '%windir%\qzinfo.dat' '..\..\qzloc.dat'; do
       grep -qiF "$line" <<<"$refusals" && printf 'yes ' || printf 'no '
     done | sed 's/ $//')"
rm -rf "$victims"

# --- The upgrade while the programs run -----------------------------------
start "$product\\Gorsewatch5.exe"
step ActiveProtectionIsOnBeforeTheUpgrade
check "the background protection runs" yes "$(running wakenor)"
check "the main program runs" yes "$(running gorsewatch5)"
check_contains "the protection starts with Windows" "Wakenor.exe" "$(reg_present "$run_key" KelvanQZAP)"
check "the upgrade exits 0" 0 "$(setup_run "${install_new[@]}")"
check "... shows the newer version" 5.6.99.0 \
  "$(reg_present 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{69383EC0-27AB-4173-A77C-2F2FB034E57F}' DisplayVersion)"
check "... keeps the newer set" yes "$(same_set "$work/site/updates")"
check "... and its record" "$(record_of 4060110)" "$(record)"
check "... puts the newer engine on disk" "$next_engine" "$(file_version "$product\\olvex.dll")"
check "... and registers it" "$next_engine" "$(reg_present 'HKCR\olvex' CurrentVersion)"
check "... leaves nothing for a restart" "" "$(pending_renames)"
check "... leaves no staged copy" "" \
  "$(find "$(unix_path "$product")" -maxdepth 1 -iname 'msi*.tmp' -printf '%f ')"
check "the background protection runs again" yes "$(comes_running wakenor)"
check_contains "... and still starts with Windows" "Wakenor.exe" \
  "$(reg_present "$run_key" KelvanQZAP)"
check "the main program runs again" yes "$(comes_running gorsewatch5)"
step TheMainWindowIsBackAfterTheUpgrade
scan_listing
check "the updated pest is still found" 3 "$(zeta_finds)"
# A run that fails after it closed the programs still starts them again.
check "a failing upgrade: 9027" 9027 \
  "$(setup_run 'C:\setup-qz-ahead\Tramlet.exe' /Silent /NoReboot "/Path=$suite")"
check "... the background protection runs again" yes "$(comes_running wakenor)"
check "... the main program runs again" yes "$(comes_running gorsewatch5)"

# --- Asking the scanner for help removes nothing ---------------------------
check "Marvolt /? exits 0" 0 "$(setup_run "$product\\Marvolt.exe" '/?')"
check "Marvolt /bogus is refused: 5" 5 "$(setup_run "$product\\Marvolt.exe" /bogus)"
check "... alpha.exe stays" yes "$(exists "$pests\\alpha.exe")"
check "... zeta.exe stays" yes "$(exists "$pests\\zeta.exe")"

# --- Quarantine, then the removal as a user watches it ---------------------
code=3
for _ in 1 2 3; do
  code=$(setup_run "$product\\Marvolt.exe" /quarantine)
  [[ $code == 3 ]] || break
  sleep 5
done
check "the scan quarantines" 0 "$code"
check "... alpha.exe" no "$(exists "$pests\\alpha.exe")"
check "... zeta.exe" no "$(exists "$pests\\zeta.exe")"
kept=$(sessions)
check "a session is on disk" yes "$([[ -n $kept ]] && echo yes || echo no)"
step AWatchedUninstallAsksThenRemoves
check "nothing of the product runs" "" "$(ours_running)"
check "the program files are gone" no "$(exists "$product\\Gorsewatch5.exe")"
check "the definitions are gone" no "$(exists "$product\\core\\qzinfo.dat")"
check "the updater's address file is gone" no "$(exists "$product\\updateurls.ini")"
check "the sessions stay" "$kept" "$(sessions)"
check "... with their databases" "yes yes" \
  "$(exists "$product\\Quarantine\\qzqsdb.dat") $(exists "$product\\Quarantine\\qzqdb.dat")"

step AWatchedInstall
starts_protection "the watched reinstall"
# The removal took the updated definitions; the package's are back: no
# update may be claimed.
check "... puts the package's older set in place" yes "$(same_set "$build/samples/definitions")"
check "... takes back the last update" 0 "$(last_update)"
check "... and the date the home page showed" "" "$(update_history)"
export QZ_SESSIONS=$kept
step ManageQuarantineListsTheKeptSessions

# --- The silent removal and two restarts -------------------------------------
# An exclusion the user made (a folder), as the engine stores it: the
# removal keeps it with the settings.
python3 - "$(unix_path "$product\\core\\qzexc_en.dat")" <<'PY'
import sys
plain = b'PestId "None" PestName "c:\\kept exclusion" Path "c:\\kept exclusion"\n'
out, previous = bytearray(), 0
for i, byte in enumerate(plain):
    value = byte ^ 0xA7 if i == 0 else ((byte ^ 0x3D) + previous) & 0xFF
    out.append(value)
    previous = value
open(sys.argv[1], 'wb').write(out)
PY
check "the silent uninstall exits 0" 0 "$(setup_run "$product\\xjuninst.exe" /u /Silent /NoReboot)"
check "the sessions stay again" "$kept" "$(sessions)"
restart
restart
check "nothing of the product runs after the restarts" "" "$(ours_running)"
left=$(cd "$(unix_path "$suite")" 2>/dev/null && find . | sort | grep -v '^\./Kelvan Gorsewatch/Quarantine/' |
  paste -sd' ' || true)
check "of the product only the quarantine and the exclusions are left" \
  ". ./Kelvan Gorsewatch ./Kelvan Gorsewatch/Quarantine ./Kelvan Gorsewatch/core ./Kelvan Gorsewatch/core/qzexc_en.dat" \
  "$left"
check "the sessions stay after the restarts" "$kept" "$(sessions)"
check "no shared engine folder" no "$(exists 'C:\Program Files\Common Files\Scanner')"
check "no engine registration" yes "$(key_gone 'HKCR\olvex')"
check "no product key" yes "$(key_gone 'HKLM\SOFTWARE\Vorandel\KelvanGorsewatch')"
check "no suite key" yes "$(key_gone 'HKLM\SOFTWARE\Vorandel\Kelvan Suite Personal')"
check "no uninstall entry" yes \
  "$(key_gone 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{69383EC0-27AB-4173-A77C-2F2FB034E57F}')"
check "no start-up value" "" "$(reg_value "$run_key" KelvanQZAP)"
check "nothing waits for a restart" "" "$(win reg query "$run_once" | grep -E 'Tromb|Kelvan|qz' || true)"

# --- Installed again: the sessions come back ----------------------------------
check "the second reinstall exits 0" 0 "$(setup_run "${install_old[@]}")"
starts_protection "the second reinstall"
check "... puts the package's older set in place" yes "$(same_set "$build/samples/definitions")"
check "... claims no update" "0 " "$(last_update) $(update_history)"
export QZ_KEPT_EXCLUSION='c:\kept exclusion'
step TheReinstallKeepsTheExclusionsAndClaimsNoUpdate
# The daily update fetches the newer set at once, not a day later (for a
# user who lets updates install automatically; the default asks first).
loopback_urls
sed -i 's/^updateproc=.*/updateproc=1\r/' "$data_folder/qzv5upd.ini"
http_log=$(sed -n 's/^OLVEX_HTTP_LOG=//p' "$http_out")
control_requests() {
  grep -c '^line GET /updates/qzmaster.dat' "$http_log" 2>/dev/null || true
}
before_requests=$(control_requests)
bounded 400 "$product\\Pellory.exe" -autoupdate >/dev/null
bounded 120 "$tools/setupprobe.exe" waitprocess dunmere 5000 >/dev/null
check "the daily update asked the server at once" yes \
  "$([[ $(control_requests) -gt $before_requests ]] && echo yes || echo no)"
check "... and brought the newer set" yes "$(same_set "$work/site/updates")"
check "... and its record" "$(record_of 4060110)" "$(record)"
check "... and recorded the update" yes "$([[ $(last_update) -gt 0 ]] && echo yes || echo no)"
step ManageQuarantineShowsWhereAForgedSessionWouldWrite
export QZ_RESTORED="$pests\\alpha.exe;$pests\\zeta.exe"
step ManageQuarantineRestoresTheKeptSessions
check "alpha.exe is restored" yes "$(exists "$pests\\alpha.exe")"
check "zeta.exe is restored" yes "$(exists "$pests\\zeta.exe")"

# --- An upgrade while another program holds the engine --------------------------
rm -f "$drive_c/engine-held" "$drive_c/engine-release"
QZ_HELD='C:\engine-held' QZ_RELEASE='C:\engine-release' \
  timeout 900 "$wine" "$program" --gtest_filter=Journey.HoldTheEngine </dev/null >"$work/hold.txt" 2>&1 &
holder=$!
for _ in $(seq 300); do
  [[ -e $drive_c/engine-held ]] && break
  sleep 0.2
done
check "another program holds the engine" yes "$(exists 'C:\engine-held')"
check "the upgrade asks for the restart: 3010" 3010 "$(setup_run "${install_new[@]}")"
check_contains "... the engine waits for it" "Kelvan Gorsewatch\\olvex.dll" \
  "$(reg_present 'HKLM\System\CurrentControlSet\Control\Session Manager' PendingFileRenameOperations)"
check_contains "... and is registered after it" "regsvr32.exe\" /s \"$product\\olvex.dll\"" \
  "$(reg_present "$run_once" KelvanQZEngine)"
touch "$drive_c/engine-release"
wait "$holder" || true
check_contains "the holder ran" "[  PASSED  ] 1 test." "$(tr -d '\r' <"$work/hold.txt")"
restart
check "after the restart the newer engine is on disk" "$next_engine" \
  "$(file_version "$product\\olvex.dll")"
check "... and registered" "$next_engine" "$(reg_present 'HKCR\olvex' CurrentVersion)"
check "... and nothing waits any more" "" "$(reg_value "$run_once" KelvanQZEngine)"

report
