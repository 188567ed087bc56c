#!/usr/bin/env bash
# make-corpus.sh QZCONV: writes the seed corpora corpus/import (text files,
# each after the byte that picks style, writer and buffer; see
# FuzzTargets.h) and corpus/export (store files) anew from the test
# fixtures: the demo data sets, the field splitter's and the import's cases,
# and the export's store layouts built value by value. The store seeds of
# the text seeds are made by QZCONV import, so they are exactly what the
# store writer writes.
set -euo pipefail
qzconv=$(realpath "$1")
cd "$(dirname "$0")"
root=$(cd ../.. && pwd)
rm -rf corpus
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p corpus/import corpus/export
s=corpus/export

# Text files.
cp "$root/scripts/demo-data/AddressBook.csv" $t/demo-addressbook.csv
cp "$root/scripts/demo-data/LastDestinations.csv" $t/demo-lastdestinations.csv
cp "$root/scripts/demo-data/TourBook.csv" $t/demo-tourbook.csv
: > $t/empty.csv
printf '\n\r\n\r\r\n\n' > $t/empty-lines.csv
# The field splitter's cases, one a line.
printf 'a\na\tb\na\t\n\ta\n\t\n\t\t\na\t\tb\n"\n""\n"""\n"a"b"\n"a""b"\n"abc\nabc"\n  "abc"  \n" x "\n   \n"abc"  x\na\0b\tc\n' > $t/split-cases.csv
# Nine, ten and eleven fields, an empty field 1, a line padded with tabs,
# and the spreadsheet's unquoted empty last cells.
printf '"n"\t"c1"\t"c2"\t"c3"\t"c5"\t"c4"\t1,5\t2,5\t"t0"\r\n"n"\t"c1"\t"c2"\t"c3"\t"c5"\t"c4"\t1,5\t-2,25\t"t0"\t"t1"\r\n"n"\t"c1"\t"c2"\t"c3"\t"c5"\t"c4"\t1,5\t-2,25\t"t0"\t"t1"\t"more"\r\n"n"\t""\t"c2"\t"c3"\t"c5"\t"c4"\t1,5\t2,5\t"t0"\t"t1"\r\n"n"\t\t\t\t\t\t\t\t\t\r\n"Name"\t"D"\t\t\t\t\t"48,160000"\t"11,580000"\t\t\n' > $t/line-kinds.csv
# A tour book: a stop before the first tour, a tour of two, an empty tour,
# a tour of one.
printf '"s0"\t"x"\t""\t""\t""\t""\t1.0\t2.0\t""\t""\r\n"A"\r\n"s1"\t"x"\t""\t""\t""\t""\t1.5\t2.5\t""\t""\r\n"s2"\t"x"\t""\t""\t""\t""\t-1.5\t-2.5\t""\t""\r\n"B"\r\n"C"\r\n"s3"\t"x"\t""\t""\t""\t""\t0\t0\t""\t""\r\n' > $t/tour-grouping.csv
# Numbers: both separators, exponents, signs, hexadecimal, words, huge.
printf '"a"\t"x"\t""\t""\t""\t""\t48.137154\t11,576124\t""\t""\n"b"\t"x"\t""\t""\t""\t""\t1e3\t-2.5E-2\t""\t""\n"c"\t"x"\t""\t""\t""\t""\t0x1A\tinf\t""\t""\n"d"\t"x"\t""\t""\t""\t""\t-nan\t1e999\t""\t""\n"e"\t"x"\t""\t""\t""\t""\t  +7.\t.5e\t""\t""\n' > $t/numbers.csv
# Lines ending in CR alone, a byte-order mark, bytes above 7F.
printf '"one"\r"two"\r"three"\r' > $t/cr-only.csv
printf '\xEF\xBB\xBF"Name"\t"Street"\t""\t""\t""\t""\t1\t2\t""\t""\r\n' > $t/byte-order-mark.csv
printf '"M\xFCnchen \xDF"\t"\xC4"\t"\xFF\x80"\t""\t""\t""\t1\t2\t"\x85"\t"\xA0"\r\n' > $t/high-bytes.csv
# A text of 256 characters, one too many for a store string.
{ printf '"'; head -c 256 /dev/zero | tr '\0' 'x'; printf '"\r\n'; } > $t/too-long.csv
# Spreadsheet saves: semicolons and commas with quoted separators and
# doubled quotes, a padded tour header, blank rows, a decimal comma not
# quoted, eleven fields, a quote left open; the separator line; lines of
# too few fields; Excel's one-cell lines, whole and spread over two cells.
# (In a folder of their own, taking their choices in a loop of their own.)
mkdir -p $t/saves
printf '"Tour ""A""";;;;;;;;;\r\n"a;b";"c ""d""";;;;;48,5;-11,25;;x\r\n;;;;;;;;;\r\n;;;;;;1;2;;\r\n;;;;;;;;;;;\r\n"open;;;;;;;;\r\n' > $t/saves/semicolons.csv
printf '"Tour, one",,,,,,,,,\n"a,b","c",,,,,"48,5",-11.25,,\nn,c,,,,,48,5,11,5,,\nn,c,,,,,1,2,,,\n' > $t/saves/commas.csv
printf 'sep=|\r\n"Tour"\r\nn|"c|d"|||||1|2||\r\n' > $t/saves/sep-line.csv
printf 'sep=\t\n"a;b"\t"c"\t\t\t\t\t1\t2\n' > $t/saves/sep-line-tab.csv
printf '"n"\t"c"\r\n"Tour"\t""\t\r\n"n"\t\t\t\t\t\t\t\t\t\t\t"x"\r\n' > $t/saves/short-lines.csv
printf '"""Tour"""\r\n"""n""\t""c""\t""""\t\t\t\t1,5\t2,5\t""""\t"""""\r\n"n\t""c""\t\t\t\t\t1\t2";;\r\n' > $t/saves/one-cell-lines.csv
printf '"""n""\t""c""\t\t\t\t\t1\t2";x\r\n"""Tour"""\r\n' > $t/saves/one-cell-spread.csv
# Lines ending in CR alone and in CR LF mixed; 180 degrees and the minus
# sign U+2212; bytes of Windows-1252.
printf '"a"\r"n"\t"c"\t""\t""\t""\t""\t180.000000\t-180\t""\t""\r\r\n"b"\n' > $t/saves/cr-mixed.csv
printf '"n"\t"c"\t\t\t\t\t\xE2\x88\x9233.8688\t\xE2\x88\x921E-06\t\t\r\n' > $t/saves/unicode-minus.csv
printf '"\x84Zur Post\x93 \x80"\t"\x8A\x9C\x81\x8D\x9F"\t""\t""\t""\t""\t1\t2\t""\t""\r\n' > $t/saves/windows-1252.csv

# Store files: each text seed as both kinds of store. Import seeds: each
# text after its choice byte, the choices taking turns.
choice=0
for f in $t/*.csv; do
  name=$(basename "$f" .csv)
  "$qzconv" import --set addressbook "$f" "$s/$name-address.dat" 2>/dev/null || true
  "$qzconv" import --set tourbook --numbers point "$f" "$s/$name-tourbook.dat" 2>/dev/null || true
  { printf "\\x$(printf %02x $choice)"; cat "$f"; } > "corpus/import/$name"
  choice=$(((choice + 5) % 16))
done

choice=7
for f in $t/saves/*.csv; do
  name=$(basename "$f" .csv)
  "$qzconv" import --set addressbook "$f" "$s/$name-address.dat" 2>/dev/null || true
  "$qzconv" import --set tourbook --numbers point "$f" "$s/$name-tourbook.dat" 2>/dev/null || true
  { printf "\\x$(printf %02x $choice)"; cat "$f"; } > "corpus/import/$name"
  choice=$(((choice + 5) % 16))
done

# Import seeds only, as their store files are those of the demo data sets or
# none: the spreadsheet's saves in each character set, and the character
# sets' edge cases.
mkdir -p $t/charsets $t/saved
for f in "$root"/tests/fixtures/spreadsheet/{AddressBook,TourBook}.*.csv; do
  cp "$f" "$t/charsets/spreadsheet-$(basename "$f" .csv | tr . -).csv"
done
printf '\xEF\xBB\xBF"a"\t"b"\t""\t""\t""\t""\t1\t2\r\n"\xC3\xA4"\r\n"\xC3"\t"x"\r\n' > $t/charsets/utf8-mark-bad-byte.csv
printf '"\xF0\x9F\x98\x80"\t"\xC5\x81\xC3\xB3d\xC5\xBA"\t\t\t\t\t48,1\t11.5\r\n' > $t/charsets/utf8-wide.csv
printf '\xFE\xFF\x00"\x01\x41\x00"\x00\t\x00"\xD8\x3D\xDE\x00\x00"\x00\n\x00' > $t/charsets/utf16be-odd-byte.csv
printf '\xFF\xFE"\x00\x41\x01"\x00\t\x00\t\x00\t\x00\t\x00\t\x00\t\x001\x00\t\x002\x00\r\x00\n\x00' > $t/charsets/utf16le.csv
printf '\xFF\xFE"\x00a\x00\r\x00"\x00\x00\xDC"\x00\n\x00' > $t/saved/utf16le-lone-surrogate.csv
printf '"\x00T\x00"\x00\r\x00\n\x00' > $t/saved/utf16le-without-mark.csv
printf '\xFF\xFE\x00\x00"\x00\x00\x00T\x00\x00\x00"\x00\x00\x00' > $t/saved/utf32le.csv
choice=3
for f in $t/charsets/*.csv; do
  { printf "\\x$(printf %02x $choice)"; cat "$f"; } > "corpus/import/$(basename "$f" .csv)"
  choice=$(((choice + 5) % 16))
done
# The saves of LibreOffice Calc, Gnumeric and the shapes of Excel's.
for f in "$root"/tests/fixtures/spreadsheet/*-*.csv; do
  cp "$f" "$t/saved/spreadsheet-$(basename "$f" .csv | tr . -).csv"
done
choice=1
for f in $t/saved/*.csv; do
  { printf "\\x$(printf %02x $choice)"; cat "$f"; } > "corpus/import/$(basename "$f" .csv)"
  choice=$(((choice + 5) % 16))
done

# Store layouts built value by value (hex). h = the head "V001.000" with count 1.
h='FFFEFF08 5600300030003100 2E00300030003000 01000000'
marker='CB100000'
texts='00000000 FFFEFF00 01000000 FFFEFF00 01000000'   # (0, ""), (1, ""), closing 1
coords='0000000000000000 A915A15DDEECEB3F'               # 0 and 50 degrees
store() { local name=$1; shift; echo "$*" | tr -d ' ' | xxd -r -p > "$s/$name.dat"; }
: > $s/empty.dat
store head-only "$h"
store other-version 'FFFEFF08 5600300030003100 2E00300030003100 01000000'
store version-only 'FFFEFF08 5600300030003100 2E00300030003000'
store unnamed-destination "$h $marker 03000000 00000000 $coords $texts"
store named-with-component5 "$h FFFEFF01 4100 $marker 05000000 01000000 05000000 00000000 FFFEFF01 4200 $coords $texts"
store unnamed-tour-stop "$h $marker 00000000 $marker 03000000 00000000 $coords $texts"
store tour-header-a "$h $marker FFFEFF01 4100 01000000 02000000"
store tag1-qualifier0 "$h $marker 03000000 01000000 01000000 00000000 FFFEFF01 4100 $coords $texts"
store negative-count "$h $marker 03000000 FFFFFFFF $coords $texts"
store extra-text-pairs "$h $marker 03000000 00000000 $coords 00000000 FFFEFF00 07000000 FFFEFF01 5800 01000000 FFFEFF01 5900 01000000"
store huge-count "$h $marker 03000000 FFFFFF7F 01000000 01000000 FFFEFF01 4100"
store cut-string "$h $marker 03000000 00000000 $coords 00000000 FFFEFFFF 4100"
store bad-marker "$h 07000000"
# Texts with a quote, a tab, a line feed and U+0080; coordinates of pi and
# of 4 radians (beyond 180 degrees).
store control-texts "$h FFFEFF04 22000900 0A008000 $marker 05000000 00000000 182D4454FB210940 0000000000001040 $texts"

# Keep one file of each content.
for dir in corpus/import corpus/export; do
  md5sum "$dir"/* | sort | awk 'seen[$1]++ { print $2 }' | xargs -r rm -f
done
