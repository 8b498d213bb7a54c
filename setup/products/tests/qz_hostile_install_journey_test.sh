#!/usr/bin/env bash
# This product installed by its silent setup, then what a user can write set
# against it, on a Wine prefix of its own (no display: the null driver):
# - the engine's download folder under TEMP made a link to a user's folder
#   that holds a document, a file named like an earlier download and a newer
#   definition set under the engine's download names: the updater downloads
#   nothing there and the update utility takes nothing from there, each with
#   an "Update problem" line;
# - "InstallPath" (one administrator's write) naming a user's folder that
#   holds another engine build as olvex.dll and programs of its own, and one
#   that holds text files named like the programs: the scanner and an update
#   run (the updater and the update utility it starts) leave the shared
#   engine folder, the engine's registration and those folders exactly as
#   they were, run nothing from there, and say once why the value was
#   refused; the update goes into the real install;
# - failed update runs (a closed port, a redirect loop, a control file that
#   is none, one whose every entry is refused, an address with control
#   bytes): one "Update problem" line each, naming its own cause;
# - the product's own files reached through links: "core" and "Quarantine"
#   made links to a user's folder (no update and no quarantine session goes
#   there), and each file the programs write in the data folder made a
#   symbolic link and a second name (hard link) of a user's file (nothing is
#   written through it): the user's files stay as they were, a line each.
#   qz_hostile_install_journey_test.sh <setup tools build folder> <source folder>
set -euo pipefail
tools=$(realpath "$1")
source_dir=$(realpath "$2")
build=$(realpath "$tools/../..")
. "$source_dir/setup/tools/wine_test_lib.sh"
publish=$build/host-tools/tools/olvex-publish

setup_prefix "$tools/prefix-qz-hostile-install"
plain_desktops
cp -r "$build/setup-qz" "$drive_c/setup-qz"

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
product_key='HKLM\SOFTWARE\Vorandel\KelvanGorsewatch'
install=('C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite")
data_folder=$drive_c/ProgramData/XJ/KelvanGorsewatch
scanner_folder=$(unix_path 'C:\Program Files\Common Files\Scanner')

setup_run() {
  probe run "$@" | tail -n 1
}
activity_log() {
  tr -d '\r' <"$data_folder/QZv5Log.txt" 2>/dev/null || true
}
# A folder's names and contents in one short hash.
folder_hash() {
  (cd "$1" && { find . -type f -exec sha256sum {} + | sort; find . | sort; }) |
    sha256sum | cut -c1-16
}
# The engine's registration: its class's keys (the DLL each names) and the
# version key. reg.exe fails now and then under load: asked again then.
registration() {
  local clsid='' text='' _
  for _ in 1 2 3; do
    clsid=$(win reg query 'HKCR\olvex.Scanner\CLSID' /ve | grep -o '{[^}]*}' || true)
    [[ -n $clsid ]] && text=$({ win reg query "HKCR\\CLSID\\$clsid" /s
      win reg query 'HKCR\olvex' /s; } | grep -v '^$' || true)
    [[ -n $text ]] && break
    sleep 1
  done
  [[ -n $text ]] && sha256sum <<<"$text" | cut -c1-16 || echo "(not read)"
}
same_set() {
  local folder=$1 name
  for name in qzinfo.dat qzfile.dat qzloc.dat; do
    cmp -s "$folder/$name" "$(unix_path "$product\\core\\$name")" || { echo no; return; }
  done
  echo yes
}
# A scan by the command-line scanner that only lists what it finds; it gives
# way (exit 3) while the background protection scans, and a start under load
# now and then fails without a word: tried again either way.
scan_listing() {
  local code
  for _ in $(seq 20); do
    code=$(setup_run "$product\\Marvolt.exe" /ignore)
    [[ -n $code && $code != 3 ]] && return 0
    sleep 1
  done
  echo "FAIL the scanner gave way or did not start 20 times"
  failures=$((failures + 1))
}

# The update server: the package's samples and a day later one pest more.
work=$(mktemp -d)
python3 "$source_dir/testing/http_server.py" --root "$work/site" >"$work/server.txt" 2>&1 &
http_pid=$!
trap 'kill "$http_pid" 2>/dev/null || true; rm -rf "$work"; finish' EXIT
mkdir -p "$work/site"
port=''
for _ in $(seq 100); do
  port=$(sed -n 's/^OLVEX_HTTP_PORT=//p' "$work/server.txt")
  [[ -n $port ]] && break
  sleep 0.1
done
check "the update server listens" yes "$([[ -n $port ]] && echo yes || echo no)"
mkdir -p "$work/defs/pests/OlvexTest"
cp "$source_dir/samples/pests/OlvexTest/"* "$work/defs/pests/OlvexTest/"
printf 'MZ made-up pest of the hostile journey, found the day after\n' \
  >"$work/defs/pests/OlvexTest/zeta.exe"
{
  cat "$source_dir/samples/sample.defs"
  printf '\nblock 2004-06-01 10:00:00\n'
  printf 'pest 1006 "OlvexTest.Trojan.Zeta" "Trojan"\n'
  printf 'signature 1006 file "pests/OlvexTest/zeta.exe"\n'
} >"$work/defs/newer.defs"
"$publish" --update-set "$work/site/updates" --url "http://127.0.0.1:$port/updates" \
  "$work/defs/newer.defs" >/dev/null
for channel in program suite; do
  mkdir -p "$work/site/$channel"
  head -n 9 "$work/site/updates/qzmaster.dat" | sed 's/^entries .*/entries 0\r/' \
    >"$work/site/$channel/qzmaster.dat"
done
# The newer set's data version (its last block's time).
newer_version=4060110

check "install exits 0" 0 "$(setup_run "${install[@]}")"
check "the package's set is installed" yes "$(same_set "$build/samples/definitions")"
printf 'coreurl=http://127.0.0.1:%s/updates/qzmaster.dat\r\nprogurl=http://127.0.0.1:%s/program/qzmaster.dat\r\ntromburl=http://127.0.0.1:%s/suite/qzmaster.dat\r\n' \
  "$port" "$port" "$port" >"$(unix_path "$product\\updateurls.ini")"

# --- A link as the engine's download folder ---------------------------------
temp_windows=$(win cmd /c echo %TEMP% | tail -n 1)
temp_unix=$(unix_path "$temp_windows")
mine="$drive_c/Mine"
mkdir -p "$mine"
printf 'the thesis, chapter one\r\n' >"$mine/thesis.doc"
printf 'not a download, only named like one\r\n' >"$mine/earlier.qzu"
for name in qzinfo.dat qzfile.dat qzloc.dat; do
  cp "$work/site/updates/$name" "$mine/$name.$newer_version.2.qzu"
done
kept_mine=$(folder_hash "$mine")
rm -rf "$temp_unix/_core_"
ln -s "$mine" "$temp_unix/_core_"
# The updater: the check finds the newer set, the download is refused.
setup_run "$product\\Pellory.exe" /noninteractive >/dev/null
check "a linked download folder: the user's folder stays as it was" "$kept_mine" \
  "$(folder_hash "$mine")"
check "... the update utility was not started" 0 "$(probe findprocess dunmere)"
check "... the package's set stays" yes "$(same_set "$build/samples/definitions")"
check_contains "... the updater says why" 'Temp\_core_"" is a link or junction' \
  "$(activity_log | grep -F 'Update problem' || true)"
# The update utility on what the link leads to: nothing is taken.
: >"$data_folder/QZv5Log.txt"
setup_run "$product\\Dunmere.exe" /installupdate >/dev/null
check "... the update utility takes nothing from it" "$kept_mine" "$(folder_hash "$mine")"
check "... the package's set still stays" yes "$(same_set "$build/samples/definitions")"
check_contains "... and says why" 'Temp\_core_"" is a link or junction' \
  "$(activity_log | grep -F 'Update problem' || true)"
rm "$temp_unix/_core_"

# --- Failed update runs name their cause ------------------------------------
# Each run writes one "Update problem" line, and each line gives its own
# reason; nothing is applied. The address followed by binary bytes is
# refused before anything is asked and its bytes never reach the log.
rules=$(sed -n 's/^OLVEX_HTTP_CONTROL=//p' "$work/server.txt")
mkdir -p "$work/site/garbage" "$work/site/refused" "$work/site/loop"
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7919) % 251 for i in range(5000)))' \
  >"$work/site/garbage/qzmaster.dat"
{
  head -n 9 "$work/site/updates/qzmaster.dat" | sed 's/^entries .*/entries 2\r/'
  for name in '..\evil.txt' 'nul'; do
    printf -- '-\r\n%s\r\n-\r\n2\r\n2\r\nhttp://127.0.0.1:%s/refused/evil.txt\r\n-\r\n0\r\n4\r\n' \
      "$name" "$port"
  done
} >"$work/site/refused/qzmaster.dat"
printf '/loop/qzmaster.dat location=/loop/qzmaster.dat\n' >"$rules"
cp "$(unix_path "$product\\updateurls.ini")" "$work/updateurls.ini"
site="http://127.0.0.1:$port"
failed_runs=(
  "a closed port|http://127.0.0.1:1/updates/qzmaster.dat|Could not connect to the update server 127.0.0.1:1"
  "a redirect loop|$site/loop/qzmaster.dat|loop of redirects"
  "a garbage control file|$site/garbage/qzmaster.dat|is not an update control file"
  "every offered file refused|$site/refused/qzmaster.dat|Every one of the 2 files the control file offers is refused"
  "an address followed by binary bytes|$site/updates/qzmaster.dat$(printf '\x01\x02\xff\x1b')[0m|coreurl in updateurls.ini"
)
for failed_run in "${failed_runs[@]}"; do
  IFS='|' read -r what core_url cause <<<"$failed_run"
  printf 'coreurl=%s\r\nprogurl=%s/program/qzmaster.dat\r\ntromburl=%s/suite/qzmaster.dat\r\n' \
    "$core_url" "$site" "$site" >"$(unix_path "$product\\updateurls.ini")"
  : >"$data_folder/QZv5Log.txt"
  setup_run "$product\\Pellory.exe" /noninteractive >/dev/null
  problems=$(activity_log | grep -F 'Update problem' || true)
  check "failed update, $what: one problem line" 1 "$(grep -c . <<<"$problems" || true)"
  check_contains "... naming its cause" "$cause" "$problems"
  check "... no control byte in the log" 0 "$(LC_ALL=C grep -c $'[\x01\x02\x1b]' \
    "$data_folder/QZv5Log.txt" || true)"
done
cp "$work/updateurls.ini" "$(unix_path "$product\\updateurls.ini")"
: >"$rules"
check "the failed runs applied nothing" yes "$(same_set "$build/samples/definitions")"

# --- "InstallPath" naming a user's folder -----------------------------------
# One holds another engine build and programs of its own (stand-ins that
# log every start), one text files named like the programs.
shared="$drive_c/Shared"
mkdir -p "$shared/Engine" "$shared/Names"
cp "$build/olvex/next/olvex.dll" "$shared/Engine/olvex.dll"
for name in Gorsewatch5 Wakenor Marvolt Pellory Dunmere; do
  cp "$tools/standin.exe" "$shared/Engine/$name.exe"
  printf 'not a program, only named like one\r\n' >"$shared/Names/$name.exe"
done
rm -f "$drive_c/standin.log"
kept_scanner=$(folder_hash "$scanner_folder")
kept_registration=$(registration)
check "the engine's registration is read" no "$([[ $kept_registration == '(not read)' ]] && echo yes || echo no)"
: >"$data_folder/QZv5Log.txt"
for folder in Engine Names; do
  value="C:\\Shared\\$folder"
  kept=$(folder_hash "$shared/$folder")
  reg_set "$product_key" InstallPath "$value"
  scan_listing
  if [[ $folder == Engine ]]; then
    # An update run: the updater starts the update utility, which applies.
    check "InstallPath $value: the update exits 0" 0 \
      "$(setup_run "$product\\Pellory.exe" /noninteractive)"
    bounded 120 "$tools/setupprobe.exe" waitprocess dunmere 5000 >/dev/null
    check "... the update went into the install" yes "$(same_set "$work/site/updates")"
  fi
  check "InstallPath $value: the folder stays as it was" "$kept" "$(folder_hash "$shared/$folder")"
  check "... the shared engine folder stays as it was" "$kept_scanner" \
    "$(folder_hash "$scanner_folder")"
  check "... the engine's registration stays as it was" "$kept_registration" "$(registration)"
  check "... nothing ran from there" "" "$(cat "$drive_c/standin.log" 2>/dev/null || true)"
  refusals=$(activity_log | grep -F 'Start-up problem' | grep -F "(\"$value\") is refused" || true)
  check_contains "... the refusal is logged" "package recorded" "$refusals"
done
# --- The product's own files through links ----------------------------------
# The install as the product made it again, and one more update on offer.
reg_set "$product_key" InstallPath "$product"
{
  cat "$work/defs/newer.defs"
  printf '\nblock 2004-07-01 10:00:00\n'
  printf 'pest 1007 "OlvexTest.Trojan.Eta" "Trojan"\n'
  printf 'signature 1007 file "pests/OlvexTest/zeta.exe"\n'
} >"$work/defs/newest.defs"
"$publish" --update-set "$work/site/updates" --url "http://127.0.0.1:$port/updates" \
  "$work/defs/newest.defs" >/dev/null
core_unix=$(unix_path "$product\\core")
quarantine_unix=$(unix_path "$product\\Quarantine")
# "core" a link to a user's folder that holds a copy of the set: the update
# utility applies nothing there.
mine_core="$drive_c/MineCore"
rm -rf "$mine_core"
cp -r "$core_unix" "$mine_core"
kept_mine_core=$(folder_hash "$mine_core")
mv "$core_unix" "$core_unix.real"
ln -s "$mine_core" "$core_unix"
: >"$data_folder/QZv5Log.txt"
setup_run "$product\\Pellory.exe" /noninteractive >/dev/null
bounded 120 "$tools/setupprobe.exe" waitprocess dunmere 5000 >/dev/null
check "core as a link: the user's folder stays as it was" "$kept_mine_core" \
  "$(folder_hash "$mine_core")"
check_contains "... and the update utility says why" \
  'core is refused: it is a symbolic link or a junction' \
  "$(activity_log | grep -F 'Update problem' || true)"
rm "$core_unix"
mv "$core_unix.real" "$core_unix"
# "Quarantine" a link to a user's folder: the scanner starts no session.
mine_quarantine="$drive_c/MineQuarantine"
mkdir -p "$mine_quarantine"
printf 'a list of the user'"'"'s\r\n' >"$mine_quarantine/list.txt"
kept_mine_quarantine=$(folder_hash "$mine_quarantine")
mv "$quarantine_unix" "$quarantine_unix.real"
ln -s "$mine_quarantine" "$quarantine_unix"
: >"$data_folder/QZv5Log.txt"
scan_listing
check "Quarantine as a link: the user's folder stays as it was" "$kept_mine_quarantine" \
  "$(folder_hash "$mine_quarantine")"
check_contains "... and the scanner says why" \
  'Quarantine is refused: it is a symbolic link or a junction' \
  "$(activity_log | grep -F 'Scan problem' || true)"
rm "$quarantine_unix"
mv "$quarantine_unix.real" "$quarantine_unix"
# Each file a program writes in the data folder, as a symbolic link and as
# a second name of a user's letter. Wine shows a Unix link to a file as the
# file itself: the programs tell it by the name the opened file has.
letters="$drive_c/Letters"
mkdir -p "$letters"
data_links=(
  "qzscanhistory.txt|scanner|Scan problem"
  "qzupdateshistory.txt|update utility|Update problem"
  "qzv5upd.ini|updater|Update problem"
)
for data_link in "${data_links[@]}"; do
  IFS='|' read -r name program action <<<"$data_link"
  for kind in symbolic hard; do
    letter="$letters/$name.$kind.doc"
    printf 'a letter of the user'"'"'s, kept as %s\r\n' "$name" >"$letter"
    kept_letter=$(sha256sum <"$letter")
    rm -f "$data_folder/$name"
    if [[ $kind == symbolic ]]; then
      ln -s "$letter" "$data_folder/$name"
    else
      ln "$letter" "$data_folder/$name"
    fi
    : >"$data_folder/QZv5Log.txt"
    case $program in
      scanner) scan_listing ;;
      "update utility") setup_run "$product\\Dunmere.exe" /installupdate >/dev/null ;;
      updater)
        setup_run "$product\\Pellory.exe" /noninteractive >/dev/null
        bounded 120 "$tools/setupprobe.exe" waitprocess dunmere 5000 >/dev/null
        ;;
    esac
    check "$name as a $kind link: the user's letter stays as it was" "$kept_letter" \
      "$(sha256sum <"$letter")"
    check_contains "... and the $program says why" "$name\"\" is refused: it " \
      "$(activity_log | grep -F "$action" || true)"
    rm -f "$data_folder/$name"
  done
done
report
