#!/usr/bin/env bash
# Checks what scripts/package-windows wrote, as a Windows user would get it, in a fresh Wine
# prefix without WINEPATH (so nothing of the build is found): the unpacked zip runs the command
# line and the window (work files beside it); the installer installs silently (/S) with its
# Start-menu folder, desktop shortcut and the .vlx association, the installed program runs (work files in the
# user's folder), and the uninstaller takes the program folder away whole.
#
#   tests/wine/package.sh OUTDIR SOURCE_DIR HOST_BUILD    HOST_BUILD: the Linux tirel-devsim's
set -euo pipefail
out=$1 src=$2 host=$3
zip=$(ls "$out"/tirel-*-windows-x64.zip)
setup=$(ls "$out"/tirel-*-setup.exe)

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEPATH WINEQT_QPA_PLATFORM
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

wineboot -i </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
# The prefix's desktop was started with the driver it had before (no display: no window could
# be made): a new server starts it again with the null driver.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

sample=$src/sim/samples/kind2_well.vlx
report() { env LC_ALL=ru_RU.UTF-8 wine "$@" report "$sample"; }

# The zip, unpacked anywhere.
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip")
dir=$(ls -d "$work"/unpacked/tirel-*-windows-x64)
# Each program shows the icon and says what it is (Explorer's properties).
version=$(sed -n 's/^project(tirel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
python3 "$src/tests/wine/resources.py" "$version" "$dir/tirel-gui.exe" "$dir/tirel.exe" \
  "$dir/lortdriver.exe" || fail "a program lacks its icon or version details"
report "$dir/tirel.exe" > "$work/zip.txt" || fail "tirel.exe from the zip"
LC_ALL=C grep -qP '[\xC0-\xFF]' "$work/zip.txt" || fail "the report has no Cyrillic text"
# The window with its platform plugin and style: the screenshot run opens an archive and
# grabs the main window and both views of the text window, then the chart.
gui_log() {
  if [ ! -s "$work/gui.log" ]; then
    echo "(tirel-gui.exe printed nothing)" >&2
  elif ! grep -v '^ *0x\|^    [0-9a-f]\{4\}:' "$work/gui.log" | tail -20 >&2; then
    tail -20 "$work/gui.log" >&2 # only a backtrace
  fi
}
# screenshots WHAT PROGRAM [ARCHIVE]: the screenshot run of PROGRAM (a Windows or Linux path),
# on the stored ARCHIVE, or without one reading the flow meter of the simulator.
screenshots() {
  local what=$1 program=$2 archive=${3:-} status=0 shot shots=(main summary)
  [ -n "$archive" ] && shots=(main text_header text_table chart) && archive="Z:${archive//\//\\}"
  rm -rf "$work/shots"
  TIREL_SCREENSHOT_DIR="Z:${work//\//\\}\\shots" TIREL_SCREENSHOT_ARCHIVE="$archive" \
    WINEQT_FORCE_STDERR_LOGGING=1 timeout 120 wine "$program" </dev/null >"$work/gui.log" 2>&1 ||
    status=$?
  if [ $status -ne 0 ]; then
    gui_log
    fail "tirel-gui.exe $what exited with $status"
  fi
  for shot in "${shots[@]}"; do
    if [ ! -s "$work/shots/$shot.png" ]; then
      gui_log
      fail "tirel-gui.exe $what did not show $shot"
    fi
  done
}
# A flow meter on COM5, the prefix's only port: the Linux simulator behind a link.
for link in "$WINEPREFIX"/dosdevices/com*; do
  if [ -L "$link" ]; then rm -f "$link"; fi
done
mkdir -p "$work/ports"
"$host/tirel-devsim" --dir "$work/ports" --com 5 --cooked --archive "$sample" >"$work/sim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do
  [ -e "$work/ports/COM5" ] && break
  sleep 0.1
done
[ -e "$work/ports/COM5" ] || fail "the simulator did not start: $(cat "$work/sim.log")"
ln -sfn "$(readlink -f "$work/ports/COM5")" "$WINEPREFIX/dosdevices/com5"
# The user's own work folder (%LOCALAPPDATA%\TirelVaderuviUSB).
localappdata=$(wine cmd /c echo '%LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
userwork=$(winepath -u "$localappdata" 2>/dev/null)
userwork=${userwork%/}/TirelVaderuviUSB
screenshots "from the zip" "$dir/tirel-gui.exe" "$sample"
# An unpacked zip that can write its folder keeps its work files there.
screenshots "from the zip" "$dir/tirel-gui.exe"
[ -f "$dir/port" ] || fail "tirel-gui.exe from the zip did not keep its port file beside itself"
[ ! -e "$userwork" ] || fail "tirel-gui.exe from the zip made $userwork"
[ ! -e "$dir/installed.txt" ] || fail "the zip carries the installed copy's marker"
echo "zip: runs from $(basename "$dir") with nothing installed, work files beside it"
# The help of each program speaks of Windows (its work folder, COM ports, Ctrl-C), never of
# the Linux variables and signals.
wine "$dir/tirel-gui.exe" --help </dev/null >"$work/help.txt" 2>&1 || fail "tirel-gui.exe --help: $(cat "$work/help.txt")"
for text in '%LOCALAPPDATA%\TirelVaderuviUSB' 'COM16' 'installed copy'; do
  grep -qF "$text" "$work/help.txt" || fail "tirel-gui.exe --help does not say $text"
done
wine "$dir/tirel.exe" --help </dev/null >>"$work/help.txt" 2>&1 || fail "tirel.exe --help"
grep -qF 'Ctrl-C' "$work/help.txt" || fail "tirel.exe --help does not say Ctrl-C"
if grep -E 'XDG_DATA_HOME|TIREL_PORT_DIR|SIGHUP|SIGTERM|on Linux' "$work/help.txt"; then
  fail "the Windows help speaks of Linux"
fi
# A program with a window gives cmd its exit status: a batch file waits for it.
printf '@"%s" --bogus\r\n@echo errorlevel=%%errorlevel%%\r\n@"%s" --help\r\n@echo errorlevel=%%errorlevel%%\r\n' \
  "Z:${dir//\//\\}\\tirel-gui.exe" "Z:${dir//\//\\}\\tirel-gui.exe" > "$work/status.bat"
timeout 60 wine cmd /c "Z:${work//\//\\}\\status.bat" </dev/null >"$work/status.txt" 2>&1 || true
levels=$(grep -o 'errorlevel=[0-9]*' "$work/status.txt" | tr '\n' ' ')
[ "$levels" = "errorlevel=2 errorlevel=0 " ] ||
  fail "cmd got $levels from tirel-gui.exe --bogus and --help: $(tr -d '\r' < "$work/status.txt")"
grep -qF "unknown option '--bogus'" "$work/status.txt" || fail "cmd did not show tirel-gui.exe's usage error"
echo "help: of Windows; cmd gets tirel-gui.exe's exit status (2 for a wrong option, 0 for --help)"
# The licences of everything shipped: the program's own and a notice for each library.
for notice in LICENSE.txt LICENSES/README.txt LICENSES/LGPL-3.0.txt LICENSES/GPL-3.0.txt \
  LICENSES/Qt-sources.txt LICENSES/MinGW-w64-runtime.txt LICENSES/GCC-runtime.txt \
  LICENSES/libxlsxwriter.txt LICENSES/zlib.txt; do
  [ -s "$dir/$notice" ] || fail "the zip has no $notice"
done

# The installer.
python3 "$src/tests/wine/resources.py" "$version" "$setup" || fail "the installer lacks its version details"
wine "$setup" /S </dev/null >/dev/null 2>&1
wineserver -w
programs=$WINEPREFIX/drive_c/Program\ Files/Tirel
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
[ -f "$programs/tirel-gui.exe" ] || fail "nothing installed in Program Files"
[ -s "$programs/LICENSES/Qt-sources.txt" ] || fail "no LICENSES folder in Program Files"
python3 "$src/tests/wine/resources.py" "$version" "$programs/uninstall.exe" ||
  fail "the uninstaller lacks its version details"
# A Start-menu folder with the program and its uninstaller, and the desktop shortcut (chosen
# unless the operator clears it), each pointing at its program.
desktop=$WINEPREFIX/drive_c/users/Public/Desktop
lnk_target() { LC_ALL=C tr -d '\0' < "$1" | grep -aqiF "$2"; }
[ -f "$menu/ТИРЕЛ-01/ТИРЕЛ-01.lnk" ] || fail "no Start-menu folder ТИРЕЛ-01 with the program"
lnk_target "$menu/ТИРЕЛ-01/ТИРЕЛ-01.lnk" 'Tirel\tirel-gui.exe' ||
  fail "the Start-menu entry does not start tirel-gui.exe"
[ -f "$menu/ТИРЕЛ-01/Удаление ТИРЕЛ-01.lnk" ] || fail "no uninstaller in the Start-menu folder"
lnk_target "$menu/ТИРЕЛ-01/Удаление ТИРЕЛ-01.lnk" 'Tirel\uninstall.exe' ||
  fail "the Start-menu uninstaller entry does not start uninstall.exe"
[ ! -e "$menu/ТИРЕЛ-01.lnk" ] || fail "a Start-menu entry outside the program's folder"
[ -f "$desktop/ТИРЕЛ-01.lnk" ] || fail "no desktop shortcut ТИРЕЛ-01"
# Programs and Features names the publisher (as LICENSE does) and the version. The entry is
# read from an export (UTF-16): reg query prints Cyrillic in the console's code page.
wine reg export 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tirel' \
  "Z:${work//\//\\}\\uninstall.reg" /y </dev/null >/dev/null 2>&1 || fail "no uninstall entry"
iconv -f utf-16 -t utf-8 "$work/uninstall.reg" | tr -d '\r' > "$work/uninstall.txt"
publisher=$(sed -n 's/^Copyright (c) [0-9]* //p' "$src/LICENSE" | head -1)
for value in "Publisher=\"$publisher\"" "DisplayVersion=\"$version\""; do
  grep -qxF "\"${value%%=*}\"=${value#*=}" "$work/uninstall.txt" ||
    fail "the uninstall entry has no ${value}: $(cat "$work/uninstall.txt")"
done
wine reg query 'HKCR\.vlx' /ve 2>/dev/null | grep -q 'Tirel.Archive' || fail "no .vlx association"
wine reg query 'HKCR\Tirel.Archive\shell\open\command' /ve 2>/dev/null |
  grep -q 'tirel-gui.exe" "%1"' || fail "the .vlx association does not open tirel-gui.exe"
report "C:\\Program Files\\Tirel\\tirel.exe" > "$work/installed.txt" || fail "installed tirel.exe"
# The installed copy keeps its work files in the user's folder, though Wine lets it write
# Program Files.
(cd "$programs" && find . | sort) > "$work/installed-files.txt"
screenshots "installed" "C:\\Program Files\\Tirel\\tirel-gui.exe"
[ -f "$userwork/port" ] || fail "the installed tirel-gui.exe did not keep its port file in $userwork"
left=$(cd "$programs" && find . | sort | comm -13 "$work/installed-files.txt" - | tr '\n' ' ')
[ -z "$left" ] || fail "the installed tirel-gui.exe wrote into Program Files: $left"
cmp "$work/zip.txt" "$work/installed.txt" || fail "the installed tirel.exe reports otherwise"
# The installer spoke Russian (LANG_RUSSIAN, 1049 = 0x419).
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tirel' /v Language \
  2>/dev/null | grep -qi '0x419' || fail "the installer did not speak Russian"
echo "installer: in Russian; Program Files, Start-menu folder, desktop shortcut, publisher and version, .vlx association; work files in the user's folder"

# What an earlier version wrote into the program folder goes with it: the folder goes whole.
# The user's work folder stays (a silent uninstallation answers the question with "keep").
echo 1 > "$programs/port"
echo 'заметки' > "$programs/заметки.txt"
wine "C:\\Program Files\\Tirel\\uninstall.exe" /S </dev/null >/dev/null 2>&1
wineserver -w
if [ -e "$programs" ]; then
  fail "the uninstaller left $(cd "$programs" && find . -mindepth 1 -printf '%P ' | head -c 200)"
fi
[ -f "$userwork/port" ] || fail "the silent uninstaller removed the user's work folder"
[ ! -e "$menu/ТИРЕЛ-01" ] || fail "the uninstaller left the Start-menu folder"
[ ! -e "$desktop/ТИРЕЛ-01.lnk" ] || fail "the uninstaller left the desktop shortcut"
if wine reg query 'HKCR\Tirel.Archive' >/dev/null 2>&1; then fail "the uninstaller left the association"; fi
echo "uninstaller: nothing left in Program Files, the user's work folder kept"
echo "PASS: packages"
