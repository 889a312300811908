#!/usr/bin/env bash
# Checks what scripts/package-windows wrote, as a Windows user would get it, in a fresh Wine
# prefix without WINEPATH (so nothing of the build is found): the unpacked zip runs the command
# line and the window; the installer installs silently (/S) with its Start-menu entry and the
# .vlx association, the installed program runs, and the uninstaller takes it all away again.
#
#   tests/wine/package.sh OUTDIR SOURCE_DIR
set -euo pipefail
out=$1 src=$2
zip=$(ls "$out"/tirel-*-windows-x64.zip)
setup=$(ls "$out"/tirel-*-setup.exe)

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEPATH WINEQT_QPA_PLATFORM
cleanup() {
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
gui_status=0
TIREL_SCREENSHOT_DIR="Z:${work//\//\\}\\shots" TIREL_SCREENSHOT_ARCHIVE="Z:${sample//\//\\}" \
  WINEQT_FORCE_STDERR_LOGGING=1 timeout 120 wine "$dir/tirel-gui.exe" </dev/null >"$work/gui.log" 2>&1 ||
  gui_status=$?
if [ $gui_status -ne 0 ]; then
  gui_log
  fail "tirel-gui.exe from the zip exited with $gui_status"
fi
for shot in main text_header text_table chart; do
  if [ ! -s "$work/shots/$shot.png" ]; then
    gui_log
    fail "tirel-gui.exe from the zip did not show $shot"
  fi
done
echo "zip: runs from $(basename "$dir") with nothing installed"
# The licences of everything shipped: the program's own and a notice for each library.
for notice in LICENSE.txt LICENSES/README.txt LICENSES/LGPL-3.0.txt LICENSES/GPL-3.0.txt \
  LICENSES/Qt-sources.txt LICENSES/MinGW-w64-runtime.txt LICENSES/GCC-runtime.txt \
  LICENSES/libxlsxwriter.txt LICENSES/zlib.txt; do
  [ -s "$dir/$notice" ] || fail "the zip has no $notice"
done

# The installer.
wine "$setup" /S </dev/null >/dev/null 2>&1
wineserver -w
programs=$WINEPREFIX/drive_c/Program\ Files/Tirel
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
[ -f "$programs/tirel-gui.exe" ] || fail "nothing installed in Program Files"
[ -s "$programs/LICENSES/Qt-sources.txt" ] || fail "no LICENSES folder in Program Files"
[ -f "$menu/ТИРЕЛ-01.lnk" ] || fail "no Start-menu entry ТИРЕЛ-01"
wine reg query 'HKCR\.vlx' /ve 2>/dev/null | grep -q 'Tirel.Archive' || fail "no .vlx association"
wine reg query 'HKCR\Tirel.Archive\shell\open\command' /ve 2>/dev/null |
  grep -q 'tirel-gui.exe" "%1"' || fail "the .vlx association does not open tirel-gui.exe"
report "C:\\Program Files\\Tirel\\tirel.exe" > "$work/installed.txt" || fail "installed tirel.exe"
cmp "$work/zip.txt" "$work/installed.txt" || fail "the installed tirel.exe reports otherwise"
# The installer spoke Russian (LANG_RUSSIAN, 1049 = 0x419).
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tirel' /v Language \
  2>/dev/null | grep -qi '0x419' || fail "the installer did not speak Russian"
echo "installer: in Russian; Program Files, Start menu, .vlx association"

# A file of the operator's own in the folder stays: the uninstaller takes only what it put.
echo 'заметки' > "$programs/заметки.txt"
wine "C:\\Program Files\\Tirel\\uninstall.exe" /S </dev/null >/dev/null 2>&1
wineserver -w
left=$(cd "$programs" && find . -mindepth 1 ! -name заметки.txt -printf '%P ' | head -c 200)
if [ -n "$left" ] || [ ! -f "$programs/заметки.txt" ]; then fail "the uninstaller left $left"; fi
rm -r "$programs"
[ ! -e "$menu/ТИРЕЛ-01.lnk" ] || fail "the uninstaller left the Start-menu entry"
if wine reg query 'HKCR\Tirel.Archive' >/dev/null 2>&1; then fail "the uninstaller left the association"; fi
echo "uninstaller: nothing left"
echo "PASS: packages"
