#!/usr/bin/env bash
# Device exchanges of the Windows build under Wine, against the Linux simulator: tirel-devsim
# makes its pseudo-terminal, $WINEPREFIX/dosdevices/comN links to it, and the Windows programs
# talk to it through the Win32 serial interface. Every file they write must equal, byte for
# byte, what the Linux build writes against the same simulator.
#
#   tests/wine/link.sh comport|download|tables|log LINUX_BUILD WINDOWS_BUILD SOURCE_DIR
#
# Run by CTest in the Windows build (label wine), with WINEPREFIX and WINEPATH set.
set -euo pipefail
what=$1 host=$2 win=$3 src=$4
: "${WINEPREFIX:?}"
export WINEDEBUG=-all
# The operators' regional settings: Windows-1251 and the decimal comma, on both sides (Qt and
# Wine read the name themselves; the Linux locale need not be installed).
ru=(env LC_ALL=ru_RU.UTF-8)

# Wine's server and services outlive a command and keep the output they were started with:
# start them on /dev/null, so that the test's output ends with the test (scripts/test-windows
# keeps one server for the whole run).
wineserver -p30 </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
mkdir -p "$win/wine-work"
work=$(mktemp -d "$win/wine-work/$what.XXXXXX")
ports=$work/ports
mkdir -p "$ports" "$work/lin" "$work/win"
sims=()
links=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  for link in "${links[@]}"; do rm -f "$link"; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# start_sim COM ARGS...: a simulated device on COMn for both builds. Its terminal is left in
# its default mode (XON/XOFF, line editing), as a port that an earlier program left: the
# programs must set the whole line themselves, or the 0x11 and 0x13 bytes of the data (every
# run below carries some) never arrive.
start_sim() {
  local com=$1
  shift
  "$host/tirel-devsim" --dir "$ports" --com "$com" --cooked "$@" > "$work/sim$com.log" 2>&1 &
  sims+=($!)
  for _ in $(seq 100); do
    [ -e "$ports/COM$com" ] && break
    sleep 0.1
  done
  [ -e "$ports/COM$com" ] || fail "the simulator on COM$com did not start: $(cat "$work/sim$com.log")"
  local link=$WINEPREFIX/dosdevices/com$com
  ln -sfn "$(readlink -f "$ports/COM$com")" "$link"
  links+=("$link")
}

# Wine starts with the COM ports it found on the machine; only the simulated ones are wanted.
for link in "$WINEPREFIX"/dosdevices/com*; do
  [ -L "$link" ] && rm -f "$link"
done

linux() { (cd "$work/lin" && TIREL_PORT_DIR=$ports "${ru[@]}" "$host/tirel" "$@"); }
windows() { (cd "$work/win" && "${ru[@]}" wine "$win/tirel.exe" "$@"); }
# The Windows form of a path under the work folder: drive letter and backslashes.
winpath() { echo "Z:${1//\//\\}"; }

same_files() {
  local name
  for name in "$@"; do
    [ -f "$work/lin/$name" ] || fail "Linux wrote no $name"
    [ -f "$work/win/$name" ] || fail "Windows wrote no $name"
    cmp "$work/lin/$name" "$work/win/$name" || fail "$name differs between Linux and Windows"
  done
}

case $what in
comport)
  start_sim 12 --baud 19200
  start_sim 3 --silent
  TIREL_WINE_METER_COM=12 TIREL_WINE_SILENT_COM=3 TIREL_WINE_MISSING_COM=9 \
    WINEQT_FORCE_STDERR_LOGGING=1 wine "$win/comport_wine.exe"
  ;;

download)
  # One flow meter at each speed (COM10 and above on the way), and the other address table form.
  runs=("2 --baud 9600" "11 --baud 19200" "16 --baud 115200" "5 --baud 19200 --kind 0xAA")
  for run in "${runs[@]}"; do
    read -r com args <<< "$run"
    # shellcheck disable=SC2086
    start_sim "$com" $args --archive "$src/sim/samples/kind1_object.vlx" \
      --archive "$src/sim/samples/kind1_overrange.vlx" --archive "$src/sim/samples/kind2_well.vlx"
    rm -rf "$work/lin"/* "$work/win"/*
    linux download -o out > /dev/null || fail "Linux download ($run)"
    windows download -o "$(winpath "$work/win/out")" > /dev/null || fail "Windows download ($run)"
    # Three archives, each named by its number and start (the number alone for a start that is
    # no valid time), as the summary window names them.
    mapfile -t archives < <(cd "$work/lin" && ls out/*.vlx)
    [ ${#archives[@]} -eq 3 ] || fail "Linux wrote ${#archives[@]} archives ($run)"
    same_files port "${archives[@]}"
    diff -r "$work/lin" "$work/win" || fail "the downloads differ ($run)"
    kill "${sims[-1]}"
    wait "${sims[-1]}" 2>/dev/null || true
    rm -f "$WINEPREFIX/dosdevices/com$com"
    echo "download at $run: same files"
  done
  ;;

tables)
  start_sim 4 --device unit
  characteristic=$work/props/vint17.txt
  mkdir -p "$work/props"
  # 9,0625 and 9,1875 put 0x11 and 0x13 into the table the unit sends back.
  printf '%s\r\n' 17 1,5 2,5 3,5 4,5 5,5 6,5 7,5 9,0625 9,1875 > "$characteristic"
  windows table build "$(winpath "$characteristic")" > /dev/null || fail "Windows table build"
  cp "$work/props/v17.tbl" "$work/win.tbl"
  rm "$work/props/v17.tbl"
  linux table build "$characteristic" > /dev/null || fail "Linux table build"
  cmp "$work/props/v17.tbl" "$work/win.tbl" || fail "the table files differ"
  for side in linux windows; do
    table=$work/props/v17.tbl
    [ $side = windows ] && table=$(winpath "$table")
    $side table load "$table" --propeller red --number 101 > /dev/null || fail "$side table load"
    $side table read red > /dev/null || fail "$side table read"
  done
  same_files red_vint.txt
  ;;

log)
  # 0x111311, 0x13 and 0x11 among the live results, 0x1113 and 0x1311 in the array.
  start_sim 7 --device unit --live 1,2,3,250,65535,70000,1118993,19,17,4 --live-interval 5 \
    --result-array 10,20,0,30,65535,4371,4883
  for side in linux windows; do
    $side log --count 10 > /dev/null || fail "$side log"
  done
  same_files lort_log.txt
  for side in linux windows; do
    $side log --array > /dev/null || fail "$side log --array"
  done
  same_files lort_log.txt
  ;;

*)
  echo "usage: $0 comport|download|tables|log LINUX_BUILD WINDOWS_BUILD SOURCE_DIR" >&2
  exit 2
  ;;
esac
echo "PASS: $what"
