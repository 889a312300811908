#!/usr/bin/env bash
# The main window's exchanges measured in the Windows build under Wine, against the Linux
# simulator: tirel-devsim --pace --baud 9600 holds a full 65,535-byte memory (written by the
# Linux bench_exchanges --write-image) and is linked as COM1 of a Wine prefix of this script's
# own; bench_exchanges.exe --device-on COM1 then prints
#   - the longest gap between two events of the window thread during the paced download,
#   - the whole command's time against the line time (65,535 bytes x 10 bits / 9600 baud),
#   - the time from "Отмена" at 50 % to the end of the exchange.
# Then tirel-gui.exe takes its screenshot series of a reading and its cancel (reading1.png,
# reading2.png, cancelled.png) with the windows platform plugin on an Xvfb display.
#
#   bench/wine-exchanges.sh [--quick] [--no-bench] [--no-screenshots] [--out DIR]
#                           [LINUX_BUILD [WINDOWS_BUILD]]
#
# --quick: a 6,000-byte memory. --out: the screenshots' folder (default
# WINDOWS_BUILD/wine-screenshots). The builds default to build/ and build-windows/; the
# programs needed are built in them first. Takes over a minute of line time a download (two
# downloads and a reading of up to 40 % with the full memory): not part of scripts/test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

quick=()
bench=1
screenshots=1
out=
builds=()
while [ $# -gt 0 ]; do
  case $1 in
  --quick) quick=(--quick) ;;
  --no-bench) bench=0 ;;
  --no-screenshots) screenshots=0 ;;
  --out)
    out=$2
    shift
    ;;
  -h | --help)
    sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*)
    echo "wine-exchanges: unknown option $1" >&2
    exit 2
    ;;
  *) builds+=("$1") ;;
  esac
  shift
done
host=${builds[0]:-$root/build}
win=${builds[1]:-$root/build-windows}

# The programs: the Linux simulator and image writer, the Windows benchmark and program.
if [ ! -f "$host/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$host" --target bench_exchanges tirel-devsim >/dev/null
host=$(cd "$host" && pwd)
"$root/scripts/build-windows" "$win" bench_exchanges tirel-gui >/dev/null
win=$(cd "$win" && pwd)
out=${out:-$win/wine-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

export WINEPREFIX=$win/wineprefix-bench WINEDEBUG=-all WINEPATH=$win/qt6-mingw/bin
# The operators' regional settings, as the other Wine runs of the project.
export LC_ALL=ru_RU.UTF-8
export WINEQT_LOGGING_RULES='qt.qpa.*=false'

work=$(mktemp -d)
sim=
cleanup() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  wineserver -k 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com1"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "wine-exchanges: $*" >&2
  exit 1
}

winpath() { echo "Z:${1//\//\\}"; }

# prefix_driver null|x11: Wine's graphics driver in the prefix; the next server starts with it.
prefix_driver() {
  local settings=$work/settings.reg
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Drivers]' "\"Graphics\"=\"$1\"" '' \
    '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"Courier New"="Liberation Mono"' '"Arial"="Liberation Sans"' >"$settings"
  wine regedit /S "$(winpath "$settings")" </dev/null >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# start_wine: one server for the programs that follow, started on /dev/null so that it holds
# no output, with the prefix's services running. Wine's device manager links every COM port
# it finds on the machine (com1 -> /dev/ttyS0) when they start: only after that are the links
# the simulator's own.
start_wine() {
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  for link in "$WINEPREFIX"/dosdevices/com*; do
    [ -L "$link" ] && rm -f "$link"
  done
  ln -sfn "$(readlink -f "$work/ports/COM1")" "$WINEPREFIX/dosdevices/com1"
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-exchanges: making the Wine prefix $WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
fi

"$host/bench_exchanges" --write-image "$work/memory.bin" "${quick[@]}"
bytes=$(stat -c %s "$work/memory.bin")

# start_sim: a fresh flow meter on COM1 (a cancelled download leaves the old one sending).
start_sim() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=
  fi
  rm -rf "$work/ports"
  mkdir -p "$work/ports"
  "$host/tirel-devsim" --dir "$work/ports" --com 1 --pace --baud 9600 \
    --image "$work/memory.bin" >"$work/sim.log" 2>&1 &
  sim=$!
  for _ in $(seq 100); do
    [ -e "$work/ports/COM1" ] && break
    sleep 0.1
  done
  [ -e "$work/ports/COM1" ] || fail "the simulator did not start: $(cat "$work/sim.log")"
}

if [ $bench = 1 ]; then
  # Headless: Wine's null display driver, Qt's offscreen platform.
  prefix_driver null
  start_sim
  start_wine
  echo "bench_exchanges.exe under Wine, against tirel-devsim on COM1 ($bytes bytes, paced, 9600 baud)"
  mkdir -p "$work/bench"
  (cd "$work/bench" && WINEQT_QPA_PLATFORM=offscreen \
    wine "$win/bench_exchanges.exe" --device-on COM1 "${quick[@]}" </dev/null) ||
    fail "bench_exchanges.exe failed"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
fi

if [ $screenshots = 1 ]; then
  # The windows platform plugin on a display: Wine's X11 driver on Xvfb, ended with it.
  prefix_driver x11
  start_sim
  rm -f "$out/reading1.png" "$out/reading2.png" "$out/cancelled.png"
  mkdir -p "$work/gui"
  TIREL_SCREENSHOT_DIR=$(winpath "$out")
  export TIREL_SCREENSHOT_DIR TIREL_SCREENSHOT_ARCHIVE='' TIREL_SCREENSHOT_CANCEL=1
  # Wine's server and desktop start on the display and end before it (xvfb-run's shell passes
  # no shell function: the commands go in a file).
  {
    echo "work=${work@Q}"
    declare -f start_wine
    echo "start_wine"
    echo "status=0"
    echo "wine ${win@Q}/tirel-gui.exe </dev/null || status=\$?"
    echo "wineserver -k"
    echo "exit \$status"
  } >"$work/display.sh"
  (cd "$work/gui" && xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/display.sh") ||
    fail "tirel-gui.exe failed"
  for name in reading1 reading2 cancelled; do
    [ -s "$out/$name.png" ] || fail "no $name.png"
  done
  if cmp -s "$out/reading1.png" "$out/reading2.png"; then
    fail "the two pictures of the reading are the same"
  fi
  echo "screenshots: $out/reading1.png $out/reading2.png $out/cancelled.png"
fi
