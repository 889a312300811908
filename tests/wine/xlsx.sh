#!/usr/bin/env bash
# `tirel.exe export --xlsx` under Wine writes workbooks that openpyxl reads back as it reads the
# Linux build's: the same sheets, cell types, values and formats, formulas and chart, for every
# sample archive, one named the Windows way and a folder of them, in Russian settings; and
# `tirel.exe list --xlsx` the shelf's register of them as the Linux build writes it.
#
#   tests/wine/xlsx.sh LINUX_BUILD WINDOWS_BUILD SOURCE_DIR
set -euo pipefail
host=$1 win=$2 src=$3
: "${WINEPREFIX:?}"
export WINEDEBUG=-all
ru=(env LC_ALL=ru_RU.UTF-8) # the operators' decimal comma, on both sides
# Debian's python3 is the one with python3-openpyxl, whatever else PATH finds first.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
dump=("$python" "$src/tests/xlsxdump.py" --compare)

# As in report.sh: Wine's server and services start on /dev/null, here in Russian settings
# too: a prefix keeps the regional settings of the process that started it, and the first
# workbook would otherwise carry English ones in its header texts.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
"${ru[@]}" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
mkdir -p "$win/wine-work"
work=$(mktemp -d "$win/wine-work/xlsx.XXXXXX")
trap 'rm -rf "$work"' EXIT
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

same() { # LINUX.xlsx WINDOWS.xlsx
  "${dump[@]}" "$1" > "$1.dump" || { echo "FAIL: openpyxl cannot read $1" >&2; exit 1; }
  "${dump[@]}" "$2" > "$2.dump" || { echo "FAIL: openpyxl cannot read $2" >&2; exit 1; }
  # The chart, or for an archive without records the sheet that says so.
  grep -qx -e 'sheet График chartsheet' -e "График!A1 s 'нет записей'" "$1.dump" ||
    { echo "FAIL: no chart sheet in $1" >&2; exit 1; }
  if ! diff "$1.dump" "$2.dump" >&2; then
    echo "FAIL: the workbooks differ: $(basename "$1") $(basename "$2")" >&2
    exit 1
  fi
}

count=0
mkdir -p "$work/linux" "$work/книги"
for archive in "$src"/sim/samples/*.vlx; do
  name=$(basename "$archive" .vlx)
  "${ru[@]}" "$host/tirel" export "$archive" --xlsx -o "$work/linux/$name.xlsx"
  "${ru[@]}" wine "$win/tirel.exe" export "$(winpath "$archive")" --xlsx \
    -o "$(winpath "$work")\\$name.xlsx" </dev/null
  same "$work/linux/$name.xlsx" "$work/$name.xlsx"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "FAIL: no sample archives" >&2; exit 1; }

# The folder form into a Cyrillic folder: the same workbooks again.
"${ru[@]}" wine "$win/tirel.exe" export "$(winpath "$src/sim/samples")" -o "$(winpath "$work")\\книги" \
  --xlsx </dev/null > /dev/null
for book in "$work"/linux/*.xlsx; do
  same "$book" "$work/книги/$(basename "$book")"
done

# The shelf's register of the same samples (tirel list --xlsx): equal but for the folder each
# system names its own way, and the width that name takes.
journal() { # DUMP-OF-A-REGISTER
  "${dump[@]}" "$1" | grep -v -e '^Журнал регистраций!B[0-9]* s ' -e '^\[Журнал регистраций\] widths '
}
"${ru[@]}" XDG_DATA_HOME="$work/data" "$host/tirel" list "$src/sim/samples" \
  --xlsx "$work/linux/журнал.xlsx"
"${ru[@]}" wine "$win/tirel.exe" list "$(winpath "$src/sim/samples")" \
  --xlsx "$(winpath "$work")\\журнал.xlsx" </dev/null
journal "$work/linux/журнал.xlsx" > "$work/linux/журнал.dump" ||
  { echo "FAIL: openpyxl cannot read the Linux register" >&2; exit 1; }
journal "$work/журнал.xlsx" > "$work/журнал.dump" ||
  { echo "FAIL: openpyxl cannot read the Windows register" >&2; exit 1; }
grep -q "^Журнал регистраций!A$((count + 1)) s " "$work/журнал.dump" ||
  { echo "FAIL: the register lacks a row of each sample" >&2; exit 1; }
if ! diff "$work/linux/журнал.dump" "$work/журнал.dump" >&2; then
  echo "FAIL: the registers differ" >&2
  exit 1
fi
echo "PASS: $count workbooks equal, singly and by folder; the shelf's registers equal"
