#!/usr/bin/env bash
# The definition set's journal on this product as its silent setup installs
# it, in a Wine prefix of its own: a committed journal in "core" that stages
# a program of the build under each of the five names it may give (the
# three definition files, the language file, the scripted remover's index)
# is obeyed by the next client start, which loads each staged file as its
# kind first. None is taken: the five files are as they were, the staged
# copies and the journal are gone, and the engine log says why for each.
#   qz_staged_kinds_journey_test.sh <setup tools build folder> <source folder>
set -euo pipefail
tools=$(realpath "$1")
source_dir=$(realpath "$2")
build=$(realpath "$tools/../..")
. "$source_dir/setup/tools/wine_test_lib.sh"

setup_prefix "$tools/prefix-staged-kinds"
plain_desktops
cp -r "$build/setup-qz" "$drive_c/setup-qz"

suite='C:\Program Files\Kelvan Suite Personal'
product="$suite\\Kelvan Gorsewatch"
names=(qzfile.dat qzinfo.dat qzloc.dat langv5.dat qzsrindex.dat)

check "the silent setup installs the product" 0 \
  "$(probe run 'C:\setup-qz\Tramlet.exe' /Silent /NoReboot "/Path=$suite" | tail -n 1)"
core=$(unix_path "$product\\core")
log="$core/Logs/qzv5log.log"
# The package brings no language file; an earlier update would have.
printf '[English]\r\nAdware_Risk=Medium\r\n' >"$core/langv5.dat"
hashes() {
  (cd "$core" && md5sum "${names[@]}" 2>&1)
}
before=$(hashes)
check "the five files are there" 5 "$(grep -c '^[0-9a-f]\{32\} ' <<<"$before")"
# The background protection the install started loads the set too, and on
# a busy machine its start can meet the journal at the scanner's moment:
# each would then refuse it and say so. It is ended, so that the scanner's
# start is the one that meets the journal.
win taskkill /f /im Wakenor.exe >/dev/null 2>&1 || true
check "the background protection has ended" no "$(running wakenor)"

# A program of the build, staged under every name, the journal committed.
program="$build/client/update/Pellory.exe"
journal=commit$'\n'
for name in "${names[@]}"; do
  cp "$program" "$core/$name.olxnew"
  journal+="$name.olxnew"$'\n'"$name"$'\n'
done
printf '%s' "$journal" >"$core/olxswap.lst"
rm -f "$log"

# The scanner's start loads the set, and so obeys the journal first. Under
# load a Wine start now and then fails without a word: it is tried again.
code=''
for _ in 1 2 3; do
  code=$(probe run "$product\\Marvolt.exe" /ignore | tail -n 1)
  [[ -n $code && -f $log ]] && break
  sleep 1
done
check "the scanner runs on the old set" 0 "$code"
check "no file is taken: each is as it was" "$before" "$(hashes)"
check "the journal is gone" no "$(exists "$product\\core\\olxswap.lst")"
check "no staged copy is left" "" "$(cd "$core" && ls -- *.olxnew 2>/dev/null || true)"
entry=$(tr -d '\r' <"$log" 2>/dev/null | grep -F '"Replacement journal refused"' || true)
check "one line says why" 1 "$(grep -c . <<<"$entry" || true)"
for name in qzfile.dat qzinfo.dat qzloc.dat; do
  check_contains "... $name is no definition file" \
    "$product\\core\\$name.olxnew format not recognized." "$entry"
done
check_contains "... langv5.dat is no language file" \
  "$product\\core\\langv5.dat.olxnew is not a language file: byte 3 is 0x00, which no text holds." \
  "$entry"
check_contains "... qzsrindex.dat is no index" \
  "$product\\core\\qzsrindex.dat.olxnew is not the scripted remover's index: byte 3 is 0x00, which no text holds." "$entry"

report
