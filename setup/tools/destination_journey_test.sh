#!/usr/bin/env bash
# Destinations and program groups through the suite's setup on a Wine prefix
# of its own, typed as a user or a script might type them: other spellings
# of the system folders, a drive-relative folder, a folder the ANSI code
# page cannot name and a group too long for the Start menu are refused
# before anything is installed; a folder with ".." parts is installed where
# Windows puts it, recorded so, and its trust-list entries name the
# installed programs. A repair and an upgrade whose product key names
# another folder (a system folder in any spelling, a user's folder) are
# refused before anything is installed and change nothing there; a
# removal after the value moved removes the product from the folder its
# package installed it into and nothing from the folder the value names.
#   destination_journey_test.sh <setup tools build folder> <source folder>
set -euo pipefail
# Wine passes arguments and file names in UTF-8 from this locale.
export LC_ALL=C.UTF-8
tools=$(realpath "$1")
source_dir=$(realpath "$2")
source_tree=$(realpath "$tools/../../setup-qz")
variants=$(realpath "$tools/../../setup-qz-variants")
. "$(dirname "${BASH_SOURCE[0]}")/wine_test_lib.sh"

setup_prefix "$tools/prefix-destination-journey"
# A new prefix's Desktop and Documents are links to the Linux home: plain
# folders of the prefix's own, so that nothing here touches the home.
for folder in "$drive_c"/users/*/Desktop "$drive_c"/users/*/Documents; do
  if [[ -L $folder ]]; then
    rm "$folder"
    mkdir "$folder"
  fi
done
cp -r "$source_tree" "$drive_c/setup-qz"
cp -r "$source_tree" "$drive_c/setup-qz-newer"
cp "$variants/newer/"* "$drive_c/setup-qz-newer/qz/"
cp "$tools/trust-list/cvpubapi.dll" "$drive_c/windows/system32/cvpubapi.dll"

product_key='HKLM\SOFTWARE\Vorandel\KelvanGorsewatch'
suite_key='HKLM\SOFTWARE\Vorandel\Kelvan Suite Personal'
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{69383EC0-27AB-4173-A77C-2F2FB034E57F}'
list='HKLM\SOFTWARE\Tessaly Labs\Tessaly\TrustList'
# Two full-width dots (U+FF0E): no dots, but ".." once best fitted to the
# ANSI code page.
dots=$'\xef\xbc\x8e\xef\xbc\x8e'

run_setup() {
  probe run 'C:\setup-qz\Tramlet.exe' /Silent /NoReboot "$@" | tail -n 1
}
log_text() {
  tr -d '\r' <"$drive_c/trombolog.txt"
}
# The trust list's program paths, one a line, in lower case.
trusted() {
  win reg query "$list" /s | awk '/ Path /{ sub(/.*REG_SZ    /, ""); print tolower($0) }' | sort
}
# Whether the file is there, its name in any case, as Windows finds it.
exists_any_case() {
  local path=${1#[Cc]:\\}
  [[ -n $(find "$drive_c" -ipath "$drive_c/${path//\\//}" -print -quit) ]] && echo yes || echo no
}
# Every file and folder of drive C:, but the logs of setup and of the probe
# that each run rewrites and what Wine itself keeps changing.
drive_listing() {
  (cd "$drive_c" && find . -path ./trombolog.txt -prune -o -path ./setupprobe.log -prune \
    -o -path ./windows/temp -prune -o -print | sort)
}

# --- Refused before anything is installed ------------------------------------
before=$(drive_listing)
# The folder, its code, and the folder as the log (ANSI text) shows it.
refusals=(
  'C:\Suite\..\windows' 7 'C:\Suite\..\windows'
  'C:\Program Files\..\windows\system32' 7 'C:\Program Files\..\windows\system32'
  'C:\..\windows' 7 'C:\..\windows'
  'C:Suite' 2 'C:Suite'
  "C:\\$dots\\windows" 3 'C:\..\windows'
  'C:\Suite\CON' 2 'C:\Suite\CON'
)
for ((i = 0; i < ${#refusals[@]}; i += 3)); do
  path=${refusals[i]}
  check "/Path=$path: refused" 9019 "$(run_setup "/Path=$path")"
  check_contains "... the log says why" \
    "The folder cannot be used for the installation: ${refusals[i + 2]} - Value = ${refusals[i + 1]}" \
    "$(log_text)"
done
group=$(printf 'g%.0s' $(seq 250))
check "a 250-character /Group=: refused" 9019 "$(run_setup '/Path=C:\Suite' "/Group=$group")"
check_contains "... the log says why" \
  "The program group is too long for the Programs folder of the Start menu: $group" "$(log_text)"

check "nothing was written to drive C:" "" "$(diff <(echo "$before") <(drive_listing) || true)"
check "no Kelvan folder in the Windows folder" "" \
  "$(find "$drive_c/windows" -maxdepth 2 -iname 'Kelvan*' | tr '\n' ' ')"
check "no full-width folder" no "$(exists "C:\\$dots")"
check "no product registration" "" "$(reg_value "$product_key" InstallPath)"
check "no suite folder recorded" "" "$(reg_value "$suite_key" Path)"
check "no uninstall entry" "" "$(reg_value "$entry" DisplayName)"
check "no trust-list entry" "" "$(trusted)"

# --- Installed where the normalised path says ---------------------------------
suite='C:\Kelvan Place'
product="$suite\\Kelvan Gorsewatch"
check "/Path=C:\\Suite\\..\\Kelvan Place installs" 0 "$(run_setup '/Path=C:\Suite\..\Kelvan Place')"
for file in olvex.dll Gorsewatch5.exe Pellory.exe Wakenor.exe xjuninst.exe; do
  check "installed: $file" yes "$(exists "$product\\$file")"
done
check "no C:\\Suite was made" no "$(exists 'C:\Suite')"
check "InstallPath is the normalised folder" "$product\\" "$(reg_value "$product_key" InstallPath)"
check "the suite's folder" "$suite" "$(reg_value "$suite_key" Path)"
check "the product's folder for a later clean-up" "$product" \
  "$(reg_value "$suite_key\\qz" Files)"
check "the uninstall command" "\"$product\\xjuninst.exe\" /u" "$(reg_value "$entry" UninstallString)"
check_lacks "no recorded value holds \"..\"" '\..' \
  "$(win reg query "$product_key" /s; win reg query "$suite_key" /s; win reg query "$entry")"
expected_list=$(printf '%s\n' "$product\\gorsewatch5.exe" "$product\\pellory.exe" \
  "$product\\wakenor.exe" "$suite\\trombo.exe" "$suite\\trombodt.exe" | tr '[:upper:]' '[:lower:]' | sort)
check "the trust list names the installed programs" "$expected_list" "$(trusted)"
while read -r trusted_path; do
  check "... $trusted_path is there" yes "$(exists_any_case "$trusted_path")"
done <<<"$(trusted)"

# --- The trust list never gets a best-fitted name -----------------------------
# A program in a folder the code page cannot name (recorded by some other
# way than this setup): no entry rather than one for "C:\..\windows\...".
mkdir -p "$(unix_path "C:\\$dots\\windows\\Kelvan Gorsewatch")"
cp "$(unix_path "$product\\Pellory.exe")" "$(unix_path "C:\\$dots\\windows\\Kelvan Gorsewatch\\pellory.exe")"
check "trust: a folder the code page cannot name" 10 \
  "$(probe trust "C:\\$dots\\windows\\Kelvan Gorsewatch\\pellory.exe" 0)"
check "trust: ... no entry for it" "$expected_list" "$(trusted)"
check "trust: a path with \"..\" parts" 0 \
  "$(probe trust "C:\\Suite\\..\\Kelvan Place\\Kelvan Gorsewatch\\pellory.exe" 1)"
check "trust: ... is entered by the file's own name" "$expected_list" "$(trusted)"

# --- A product key that names another folder ------------------------------------
# Folders with files bearing the product's names, as a user's own folder
# might hold them: in the documents, on Wine's root drive, and a plain one
# that passes every check but is not where the package put the product.
user_docs=$(cd "$drive_c"/users && ls -d */Documents | grep -v '^Public/' | head -n 1)
docs="C:\\users\\${user_docs%/Documents}\\Documents\\Kelvan Gorsewatch"
unix_tmp=$(mktemp -d /tmp/olvex-destination-XXXXXX)
trap 'status=$?; rm -rf "$unix_tmp"; (exit $status); finish' EXIT
unix_folder="Z:${unix_tmp//\//\\}\\Kelvan Gorsewatch"
data='C:\Data\Kelvan Gorsewatch'
plant() {
  local folder=$1 file
  mkdir -p "$folder/core"
  for file in Gorsewatch5.exe Wakenor.exe Pellory.exe olvex.dll xjuninst.exe frayle.dll \
    updateurls.ini lfinfo.dat Swavel.exe core/qzinfo.dat core/qzexc_en.dat; do
    echo "the user's own $file" >"$folder/$file"
  done
}
plant "$(unix_path "$docs")"
plant "$unix_tmp/Kelvan Gorsewatch"
plant "$(unix_path "$data")"
# Every file of the folders a run could reach, with its hash: the Windows
# and system folders themselves, the user's folders, the product's own.
hashes() {
  {
    find "$drive_c/windows" "$drive_c/windows/system32" -maxdepth 1 -type f
    find "$(unix_path "$docs")" "$unix_tmp" "$(unix_path "$data")" "$(unix_path "$product")" \
      -path '*/Logs' -prune -o -type f -print
  } | sort | xargs -d '\n' md5sum
}
long=$(printf 'x%.0s' $(seq 290))
hostile=(
  'C:\windows'
  'C:\Program Files\..\windows\system32'
  "$docs"
  "$unix_folder"
  '\\?\C:\Kelvan Place\Kelvan Gorsewatch'
  'C:Suite\Kelvan Gorsewatch'
  'C:\Suite. \Kelvan Gorsewatch'
  "$data"
  'C:\PROGRA~1'
  '%SystemRoot%\Kelvan Gorsewatch'
  '\\server\share\Kelvan Gorsewatch'
  "C:\\$long"
)
before=$(hashes)
for source in setup-qz setup-qz-newer; do
  for path in "${hostile[@]}"; do
    reg_set "$product_key" InstallPath "$path"
    check "$source over InstallPath=$path: refused" 9019 \
      "$(probe run "C:\\$source\\Tramlet.exe" /Silent /NoReboot | tail -n 1)"
    check_contains "... the log says why" "The folder cannot be used for the installation: $path" \
      "$(log_text)"
    if [[ $path == "$data" ]]; then
      check_contains "... it is not where the package put the product" \
        "is not the one its package installed it into: $data" "$(log_text)"
    fi
  done
done
check "nothing changed in those folders or the product's" "" \
  "$(diff <(echo "$before") <(hashes) || true)"
check "the product keeps its version" 5.6.7.4 "$(reg_value "$entry" DisplayVersion)"

# --- The suite's folder as the registry names it -------------------------------
# A repair whose suite key names the user's documents: setup asks no program
# there to end ("-k") and deletes nothing there; the log says why.
reg_set "$product_key" InstallPath "$product\\"
suite_decoy="$docs\\Suite"
mkdir -p "$(unix_path "$suite_decoy")"
for program in trombo.exe trombodt.exe xjuninst.exe; do
  cp "$tools/standin.exe" "$(unix_path "$suite_decoy\\$program")"
done
decoy_before=$(find "$(unix_path "$suite_decoy")" -type f | sort | xargs -d '\n' md5sum)
reg_set "$suite_key" Path "$suite_decoy"
rm -f "$drive_c/standin.log"
check "a repair while the suite's Path names the documents exits 0" 0 "$(run_setup "/Path=$suite")"
check_lacks "... no program of that folder ran" "$suite_decoy" \
  "$(tr -d '\r' <"$drive_c/standin.log" 2>/dev/null)"
check "... nothing of that folder changed" "$decoy_before" \
  "$(find "$(unix_path "$suite_decoy")" -type f | sort | xargs -d '\n' md5sum)"
check_contains "... the log says why" \
  "Setup neither runs, loads nor removes anything in the folder a registry value names: $suite_decoy - Value = 9" \
  "$(log_text)"
check "... the suite's Path is its folder again" "$suite" "$(reg_value "$suite_key" Path)"

# --- What the removal takes from the registry ----------------------------------
# An engine registered from the user's folder: the removal does not load it
# (its unregistration would take its class key away).
# Background protection, which setup started, would take a foreign
# registration back at its next engine check: it is ended first, so the
# removal meets the decoy.
win taskkill /f /im Wakenor.exe >/dev/null 2>&1 || true
check "the background protection has ended" no "$(running wakenor)"
engine_decoy='C:\Data\engine\olvex.dll'
mkdir -p "$(unix_path 'C:\Data\engine')"
cp "$tools/../../client/common/fake_engines/fake_olvex_mid.dll" "$(unix_path "$engine_decoy")"
win regsvr32 /s "$engine_decoy" >/dev/null
decoy_class='HKCR\CLSID\{6F1C3B52-8A7D-4E21-9C55-0D3E7A9B1F40}\InprocServer32'
check "the decoy engine is the registered one" "$engine_decoy" \
  "$(win reg query "$decoy_class" /ve | awk '/REG_SZ/ { sub(/.*REG_SZ    /, ""); print; exit }')"
# A saved uninstall command that names a program of the user's.
command_decoy='C:\Data\marker\remover.exe'
mkdir -p "$(unix_path 'C:\Data\marker')"
cp "$tools/standin.exe" "$(unix_path "$command_decoy")"
reg_set "$entry" UninstallProduct "\"$command_decoy\" /x"
# A clean-up command that waits in the user's TEMP, where any program of the
# user could swap it before the restart runs it with the machine's rights.
user_temp=$(win cmd /c 'echo %TEMP%')
cp "$tools/standin.exe" "$(unix_path "$user_temp\\xjcu_001.exe")"
run_once='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce'
reg_set "$run_once" Tromb_cleanup "\"$user_temp\\xjcu_001.exe\" /cleanup"
rm -f "$drive_c/standin.log"

# The removal after the value moved to the user's folder: the package's own
# record of its folder decides what goes.
reg_set "$product_key" InstallPath "$data"
reg_set "$suite_key\\qz" Files "$data"
data_before=$(find "$(unix_path "$data")" -type f | sort | xargs -d '\n' md5sum)
check "xjuninst.exe /u after the value moved exits 0" 0 \
  "$(probe run "$product\\xjuninst.exe" /u /Silent /NoReboot | tail -n 1)"
for file in Gorsewatch5.exe Wakenor.exe olvex.dll xjuninst.exe frayle.dll; do
  check "removed from the product's folder: $file" no "$(exists "$product\\$file")"
done
check "the uninstall entry is gone" "" "$(reg_value "$entry" DisplayName)"
check "nothing of the user's folder was touched" "" \
  "$(diff <(echo "$data_before") <(find "$(unix_path "$data")" -type f | sort | xargs -d '\n' md5sum) || true)"
check "the clean-up after the restart is set for the product's folder" "$product" \
  "$(reg_value "$suite_key\\qz" Files)"
check_lacks "the saved uninstall command's program did not run" "remover.exe" \
  "$(tr -d '\r' <"$drive_c/standin.log" 2>/dev/null)"
check_contains "... the log says why" \
  "Setup does not run the uninstall command a registry value holds: \"$command_decoy\" /x /qr" \
  "$(log_text)"
check "the decoy engine was not unregistered from there" "$engine_decoy" \
  "$(win reg query "$decoy_class" /ve | awk '/REG_SZ/ { sub(/.*REG_SZ    /, ""); print; exit }')"
check_contains "... the log says why" \
  "Setup does not load the engine the registry names, which is not one of the product's own copies: $engine_decoy" \
  "$(log_text)"
check "the clean-up copy waits in a folder only administrators may write" \
  '"C:\windows\Temp\Tromb_001\xjcu_001.exe" /cleanup' "$(reg_value "$run_once" Tromb_cleanup)"
check_contains "... the command in the user's TEMP was replaced" \
  "Setup replaces a clean-up command that it did not write: \"$user_temp\\xjcu_001.exe\" /cleanup" \
  "$(log_text)"

# --- A clean-up whose records name other folders ---------------------------------
# The product's records name a folder of the user's that passes every check
# and a folder reached through a link: the clean-up deletes nothing of the
# user's in the one and walks nothing behind the link; the log says so.
mine='C:\Data\Mine'
mkdir -p "$(unix_path "$mine")/Letters"
echo "the user's letter" >"$(unix_path "$mine")/Letters/letter.txt"
echo "the user's notes" >"$(unix_path "$mine")/notes.txt"
mkdir -p "$unix_tmp/linked/Kelvan Gorsewatch/core"
for file in Gorsewatch5.exe olvex.dll core/qzinfo.dat; do
  echo "the user's own $file" >"$unix_tmp/linked/Kelvan Gorsewatch/$file"
done
ln -s "$unix_tmp/linked" "$drive_c/Linked"
kept_before=$(find "$(unix_path "$mine")" "$unix_tmp/linked/" -type f | sort | xargs -d '\n' md5sum)
reg_set "$suite_key\\qz" Files "$mine"
reg_set "$suite_key\\qz" Path 'C:\Linked\Kelvan Gorsewatch'
check "a clean-up run exits 0" 0 \
  "$(probe run 'C:\setup-qz\Tramlet.exe' /Cleanup /Silent /NoReboot | tail -n 1)"
check "... nothing of the user's folder or behind the link changed" "$kept_before" \
  "$(find "$(unix_path "$mine")" "$unix_tmp/linked/" -type f | sort | xargs -d '\n' md5sum)"
check_contains "... the log says what stayed" \
  "Setup leaves in place what it did not put into the folder: $mine" "$(log_text)"
check_contains "... and that the link was not followed" \
  "Setup leaves in place what it did not put into the folder: C:\Linked\Kelvan Gorsewatch" \
  "$(log_text)"
rm "$drive_c/Linked"

report
