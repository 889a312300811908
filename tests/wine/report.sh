#!/usr/bin/env bash
# `tirel.exe report` under Wine writes every sample archive's report byte for byte as the Linux
# build does: to standard output (binary, CR LF kept) and to a file named the Windows way.
#
#   tests/wine/report.sh LINUX_BUILD WINDOWS_BUILD SOURCE_DIR
set -euo pipefail
host=$1 win=$2 src=$3
: "${WINEPREFIX:?}"
export WINEDEBUG=-all
ru=(env LC_ALL=ru_RU.UTF-8) # the operators' decimal comma, on both sides

# Wine's server and services outlive a command and keep the output they were started with:
# start them on /dev/null, so that the test's output ends with the test (scripts/test-windows
# keeps one server for the whole run).
wineserver -p30 </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
mkdir -p "$win/wine-work"
work=$(mktemp -d "$win/wine-work/report.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

count=0
for archive in "$src"/sim/samples/*.vlx; do
  name=$(basename "$archive" .vlx)
  "${ru[@]}" "$host/tirel" report "$archive" > "$work/$name.linux" ||
    fail "tirel report $name exited with $?"
  "${ru[@]}" wine "$win/tirel.exe" report "$archive" > "$work/$name.stdout" ||
    fail "tirel.exe report $name exited with $?"
  out="Z:${work//\//\\}\\$name.txt"
  "${ru[@]}" wine "$win/tirel.exe" report "Z:${archive//\//\\}" -o "$out" ||
    fail "tirel.exe report $name -o exited with $?"
  [ -s "$work/$name.linux" ] || { echo "FAIL: no Linux report of $name" >&2; exit 1; }
  # Cyrillic texts in Windows-1251 (a Qt without a code page of its own once wrote none).
  LC_ALL=C grep -qP '[\xC0-\xFF]' "$work/$name.linux" || { echo "FAIL: no Cyrillic in $name" >&2; exit 1; }
  for got in "$work/$name.stdout" "$work/$name.txt"; do
    if ! cmp -s "$work/$name.linux" "$got"; then
      diff <(iconv -f cp1251 -t utf-8 "$work/$name.linux") <(iconv -f cp1251 -t utf-8 "$got") | head >&2
      echo "FAIL: the report of $name differs: $(basename "$got")" >&2
      exit 1
    fi
  done
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "FAIL: no sample archives" >&2; exit 1; }

# The summary rows of a downloaded set, named the Windows way; printed in each system's own
# code page (UTF-8 here, 1251 there) and line ends.
set_file=$src/sim/samples/set_ab.dat
"${ru[@]}" "$host/tirel" list "$set_file" --device-kind 0xAB --speed-index 2 > "$work/list.linux"
"${ru[@]}" wine "$win/tirel.exe" list "Z:${set_file//\//\\}" --device-kind 0xAB --speed-index 2 |
  iconv -f cp1251 -t utf-8 | tr -d '\r' > "$work/list.windows"
[ -s "$work/list.linux" ] || { echo "FAIL: no Linux list" >&2; exit 1; }
diff "$work/list.linux" "$work/list.windows" >&2 || { echo "FAIL: the lists differ" >&2; exit 1; }
# In a console (Wine gives a program started on a terminal one) the texts read as they are:
# the report and a status on standard error, where bytes in Windows-1251 would show in the
# console's own code page. Wine's console writes to this terminal in UTF-8.
console() { script -qefc "$(printf '%q ' "${ru[@]}" wine "$win/tirel.exe" "$@")" /dev/null; }
sample=$src/sim/samples/kind2_well.vlx
# The console draws runs of spaces and line ends its own way: compare the words of each line.
words() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g; s/[[:space:]]\+/ /g; s/^ //; s/ $//'; }
console report "Z:${sample//\//\\}" < /dev/null | words > "$work/console.txt" || true
"${ru[@]}" "$host/tirel" report "$sample" | iconv -f cp1251 -t utf-8 | words |
  grep -v '^$' | while IFS= read -r line; do
    grep -qF -- "$line" "$work/console.txt" || { echo "FAIL: the console does not read: $line" >&2; exit 1; }
  done
console export "Z:${sample//\//\\}" < /dev/null | words > "$work/console-csv.txt" || true
grep -q ',л/с,' "$work/console-csv.txt" ||
  { echo "FAIL: the console does not read the CSV: $(head -c 200 "$work/console-csv.txt")" >&2; exit 1; }
printf 'xyz' > "$work/broken.tbl"
console table check "Z:${work//\//\\}\\broken.tbl" < /dev/null > "$work/console-status.txt" 2>&1 || true
grep -q 'Неверный формат файла' "$work/console-status.txt" ||
  { echo "FAIL: the console does not read the status: $(head -c 200 "$work/console-status.txt")" >&2; exit 1; }
echo "PASS: $count reports and the list equal; the console reads Russian"
