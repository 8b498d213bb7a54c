# Shared by the setup core's scripted Wine tests. Source it, then call
#   setup_prefix <prefix>   a fresh prefix with a wineserver kept alive
# The tools folder (setupprobe.exe, standin.exe, the trust-list stand-ins)
# is $tools, the repository $source_dir.
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
failures=0

setup_prefix() {
  prefix=$1
  rm -rf "$prefix" "$prefix.lock"
  "$source_dir/scripts/wine-prefix.sh" "$prefix" >/dev/null
  . "$source_dir/scripts/wine-env.sh"
  wine_env "$prefix"
  drive_c="$prefix/drive_c"
  "$server" -p </dev/null >/dev/null 2>&1 || true
  trap finish EXIT
}

# For a script the GUI runner starts with its test program: the runner's
# prefix ($WINEPREFIX, $WINE, $WINESERVER), the build folder the program
# lies in ($build, $tools), and every Windows program bounded, so that a
# program that hangs fails its step instead of the whole run (the shared
# helpers, probe and reg_value, run their programs through win).
#   use_runner_prefix <test program>
use_runner_prefix() {
  program=$1
  build=$(cd "$(dirname "$program")/../.." && pwd)
  tools=$build/setup/tools
  wine=$WINE
  server=$WINESERVER
  drive_c=$WINEPREFIX/drive_c
  win() {
    bounded 120 "$@"
  }
}

# A new prefix's Desktop folders are links to the host's home folder: a test
# whose installs put shortcuts there makes them plain folders first.
plain_desktops() {
  local desktop
  for desktop in "$drive_c"/users/*/Desktop; do
    if [[ -L $desktop ]]; then
      rm "$desktop"
      mkdir "$desktop"
    fi
  done
}

# Stops the prefix's programs and server; a passing test leaves no prefix.
finish() {
  local status=$?
  "$server" -k 2>/dev/null || true
  "$server" -w 2>/dev/null || true
  if ((status == 0 && failures == 0)); then
    rm -rf "$prefix" "$prefix.lock"
  else
    echo "prefix kept for a look: $prefix"
  fi
}

# Ends every program of the prefix, as a restart does, starts Wine again
# (wineboot -r carries out what waits for the restart) and keeps it up.
# Every wait is bounded: a restart that hangs fails its checks, not the run.
restart() {
  "$server" -k 2>/dev/null || true
  timeout 60 "$server" -w 2>/dev/null || true
  bounded 120 wineboot -r >/dev/null
  timeout 60 "$server" -w 2>/dev/null || "$server" -k 2>/dev/null || true
  "$server" -p </dev/null >/dev/null 2>&1 || true
}

# Runs a Windows program of the prefix; its output without carriage returns.
win() {
  { "$wine" "$@" 2>/dev/null || true; } | tr -d '\r'
}

# The same for at most the given seconds. The output goes through a file,
# not a pipe: a program the step starts in the background (the main
# program, the protection) keeps its output handles and would hold a pipe
# open for as long as it runs.
bounded() {
  local seconds=$1 out
  shift
  out=$(mktemp)
  timeout -k 10 "$seconds" "$wine" "$@" >"$out" 2>/dev/null || true
  tr -d '\r' <"$out"
  rm -f "$out"
}

probe() {
  win "$tools/setupprobe.exe" "$@"
}

check() {
  local name=$1 expected=$2 actual=$3
  if [[ $expected == "$actual" ]]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    echo "     expected: $expected"
    echo "     got:      $actual"
    failures=$((failures + 1))
  fi
}

check_contains() {
  local name=$1 needle=$2 haystack=$3
  if [[ $haystack == *"$needle"* ]]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    echo "     expected to contain: $needle"
    echo "     got: $haystack"
    failures=$((failures + 1))
  fi
}

# The text matches a glob pattern (its backslashes are plain characters).
check_matches() {
  local name=$1 pattern=$2 text=$3
  local glob=${pattern//\\/\\\\}
  # shellcheck disable=SC2053
  if [[ $text == $glob ]]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    echo "     expected to match: $pattern"
    echo "     got: $text"
    failures=$((failures + 1))
  fi
}

check_lacks() {
  local name=$1 needle=$2 haystack=$3
  if [[ $haystack != *"$needle"* ]]; then
    echo "ok   $name"
  else
    echo "FAIL $name: still holds $needle"
    failures=$((failures + 1))
  fi
}

# A registry value's data as reg.exe prints it (name, type and data apart
# by four blanks); empty when missing.
reg_value() {
  win reg query "$1" /v "$2" | awk -v name="$2" '
    { line = $0; sub(/^[ \t]+/, "", line) }
    index(line, name "    ") == 1 {
      rest = substr(line, length(name) + 5)
      sub(/^[A-Z_]+    /, "", rest)
      print rest
      exit
    }'
}

# Sets a REG_SZ value and reads it back: reg.exe fails now and then under
# load, and a test that went on with the old value would test that instead.
reg_set() {
  local key=$1 name=$2 data=$3 try
  for try in 1 2 3 4 5; do
    win reg add "$key" /v "$name" /t REG_SZ /d "$data" /f >/dev/null
    [[ $(reg_value "$key" "$name") == "$data" ]] && return 0
    sleep 1
  done
  echo "reg_set: $key $name stays other than $data" >&2
  return 1
}

# A copy of standin.exe under a Windows path, with its ini.
standin() {
  local windows_path=$1 ini=$2 unix
  unix=$(unix_path "$windows_path")
  mkdir -p "$(dirname "$unix")"
  cp "$tools/standin.exe" "$unix"
  printf '[standin]\r\n%b' "$ini" >"$unix.ini"
}

# The prefix's file for a C:\ path.
unix_path() {
  local path=${1#C:\\}
  echo "$drive_c/${path//\\//}"
}

# yes when a C:\ path is there, else no.
exists() {
  [[ -e $(unix_path "$1") ]] && echo yes || echo no
}

# yes when a program of that name runs in the prefix, else no.
running() {
  [[ $(probe findprocess "$1") != 0 ]] && echo yes || echo no
}

# yes when the registry key is gone (reg.exe fails on a missing key), else no.
key_gone() {
  timeout 60 "$wine" reg query "$1" >/dev/null 2>&1 && echo no || echo yes
}

# Starts a program in the background and waits until it runs (30 s at the
# most). Under load a start now and then fails and works when tried again:
# a loader that ended before its program was seen starts it once more.
start_background() {
  local windows_path=$1 name pid retried=0
  name=$(basename "$(unix_path "$windows_path")" .exe)
  "$wine" "$windows_path" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    [[ $(probe findprocess "$name") != 0 ]] && return 0
    if ((!retried)) && ! kill -0 "$pid" 2>/dev/null; then
      retried=1
      "$wine" "$windows_path" >/dev/null 2>&1 &
      pid=$!
    fi
    sleep 0.1
  done
  echo "FAIL $windows_path did not start"
  failures=$((failures + 1))
}

report() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
