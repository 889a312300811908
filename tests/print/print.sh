#!/usr/bin/env bash
# Printing with a real printer queue: a private CUPS server with a PDF queue as the default
# printer (tests/print/cups.sh), print_check prints the report (header view, table view) and
# the chart of an archive to it, and the text of every job's document (pdftotext) must read
# as the windows show it. The same three saved as PDF keep their regular and bold faces
# (pdffonts).
#
#   tests/print/print.sh linux BUILD SOURCE_DIR          the Linux build's print_check
#   tests/print/print.sh windows BUILD SOURCE_DIR        print_check.exe under Wine (WINEPREFIX,
#                                                        WINEPATH set), through Wine's CUPS
set -euo pipefail
side=$1 build=$2 src=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/print/cups.sh
source "$here/cups.sh"
work=$(mktemp -d)
cleanup() {
  cups_stop || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cups_start "$work/cups" || fail "the private CUPS server did not start"
mkdir -p "$work/out"
sample=$src/sim/samples/kind2_well.vlx
# A large archive for a print that is cancelled: the sample's header and records, many times.
large=$work/large.vlx
python3 -c '
import sys
a = open(sys.argv[1], "rb").read()
records = a[27:27 + (len(a) - 27) // 3 * 3]
open(sys.argv[2], "wb").write(a[:27] + records * (20000 // (len(records) // 3) + 1))
' "$sample" "$large"
case $side in
linux)
  mkdir -p "$work/tmp"
  TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen "$build/print_check" "$sample" "$work/out" "$large" ||
    fail "print_check did not print"
  ;;
windows)
  : "${WINEPREFIX:?}"
  winpath() { echo "Z:${1//\//\\}"; }
  # Wine's printers come from CUPS through libcups2, which reads CUPS_SERVER itself. The
  # windows platform gives the printer a real device context (Wine's null display driver).
  LC_ALL=ru_RU.UTF-8 WINEQT_QPA_PLATFORM=windows WINEDEBUG=-all \
    wine "$build/print_check.exe" "$(winpath "$sample")" "$(winpath "$work/out")" </dev/null ||
    fail "print_check.exe did not print"
  ;;
*)
  echo "usage: $0 linux|windows BUILD SOURCE_DIR" >&2
  exit 2
  ;;
esac

# The three jobs' documents, as CUPS received them.
for _ in $(seq 300); do
  [ "$(cups_documents | wc -l)" -ge 3 ] && break
  sleep 0.2
done
mapfile -t documents < <(cups_documents)
[ ${#documents[@]} -eq 3 ] || fail "CUPS received ${#documents[@]} jobs, not 3"

# The text of a document: PDF from Qt on Linux, PostScript from Wine's printer driver.
text_of() {
  local pdf=$1
  if [ "$(head -c 4 "$1")" != "%PDF" ]; then
    pdf=$work/$(basename "$1").pdf
    ps2pdf "$1" "$pdf"
    # The PostScript names the minus' glyph "hyphen", which comes back as a soft hyphen.
    pdftotext -layout "$pdf" - | sed 's/\xC2\xAD/-/g'
    return
  fi
  pdftotext -layout "$pdf" -
}
# Lines as they read: runs of spaces as one, no blank lines, no page breaks.
lines_of() { tr '\f' '\n' | sed 's/[[:space:]]\+/ /g; s/^ //; s/ $//' | grep -v '^$' || true; }
# The printed pages' lines without the number that Qt prints at the foot of each page.
printed_lines_of() {
  python3 -c '
import sys
pages = sys.stdin.read().split("\f")
for number, page in enumerate(pages, 1):
    lines = [l for l in page.split("\n") if l.strip()]
    if lines and lines[-1].strip() == str(number):
        lines.pop()
    print("\n".join(lines))
' | lines_of
}

for i in 0 1; do
  view=$([ $i = 0 ] && echo header || echo table)
  text_of "${documents[$i]}" | printed_lines_of > "$work/printed-$view.txt"
  lines_of < "$work/out/$view.txt" > "$work/shown-$view.txt"
  diff -u "$work/shown-$view.txt" "$work/printed-$view.txt" | head -20 >&2 || true
  cmp -s "$work/shown-$view.txt" "$work/printed-$view.txt" ||
    fail "the printed report ($view view) does not read as the window shows it"
  echo "report, $view view: $(wc -l < "$work/printed-$view.txt") lines as shown"
done
text_of "${documents[2]}" | lines_of > "$work/printed-chart.txt"
while read -r line; do
  [ -z "$line" ] && continue
  grep -qF -- "$line" "$work/printed-chart.txt" || fail "the printed chart lacks its title: $line"
done < <(sed 's/<br>/\n/g' "$work/out/chart.txt" | lines_of)
echo "chart: the title as shown"
# "сохранить в PDF" keeps the report's and the chart's faces: bold labels and title, regular
# values and axis labels (under Wine every text once came out in a bold face).
for saved in header table chart; do
  faces=$(pdffonts "$work/out/$saved.pdf" | tail -n +3 | awk '{print $1}' | sed 's/^[A-Z]\{6\}+//')
  listed=$(tr '\n' ' ' <<<"$faces")
  grep -qi 'bold' <<<"$faces" || fail "$saved.pdf has no bold face: $listed"
  grep -qvi 'bold' <<<"$faces" || fail "$saved.pdf has no regular face, only: $listed"
  echo "$saved.pdf: $listed"
done
# The cancelled print: print_check has returned, so its job would be in the queue by now.
if [ "$side" = linux ]; then
  [ "$(cups_documents | wc -l)" -eq 3 ] || fail "the cancelled print reached the queue"
  ! compgen -G "$work/tmp/tirel-*" >/dev/null || fail "the cancelled print left its file"
  echo "cancelled print: no job"
fi
echo "PASS: printing ($side)"
