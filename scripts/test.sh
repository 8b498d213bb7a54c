#!/usr/bin/env bash
# Sets everything up, builds every preset and runs every test: the native
# sanitized suites, the Windows suites under Wine, and the fuzz targets
# (corpus replay plus a short fuzzing run each); the portable core once more
# under the thread sanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh"

# Every C and C++ file as .clang-format formats it (scripts/format.sh
# formats the files a change touched).
echo "== format check"
sources() {
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z '*.c' '*.cpp' '*.h'
  else
    find . \( -name 'build*' -o -name '.[!.]*' \) -prune -o -type f \
      \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0
  fi
}
sources | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
build() {
  echo "== build: $1 (at ${SECONDS}s)"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs" "${@:2}"
}
build host
build win64
build win32
build fuzz --target fuzz_all
# The suites with threads of their own, once more under the race detector.
build tsan --target olvex_core_tests

echo "== test: host (at ${SECONDS}s)"
ctest --preset host -j "$jobs"
echo "== test: races (at ${SECONDS}s)"
ctest --preset tsan -R olvex_core_tests
echo "== test: win64 under Wine (at ${SECONDS}s)"
# The windowed tests spend most of their time waiting for windows to answer,
# each on a display and in a Wine prefix of its own: four at a time keep even
# a two-core machine busy. A test that fails runs once more, and the log
# keeps both runs: a second try that passes is named at the end, to be
# looked into, rather than failing the whole run.
win64_log=$(mktemp)
ctest --preset win64 -j "$((jobs < 4 ? 4 : jobs))" --repeat until-pass:2 | tee "$win64_log"
retried=$(grep -E '\*\*\*(Failed|Timeout|Exception)' "$win64_log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/' |
  sort -u | paste -sd' ' || true)
rm -f "$win64_log"
if [[ -n $retried ]]; then
  echo "== win64: passed at the second try: $retried"
fi
echo "== fuzz (at ${SECONDS}s)"
"$root/scripts/fuzz.sh" "${OLVEX_FUZZ_SECONDS:-20}"
echo "== all tests passed (in ${SECONDS}s)"
