#!/usr/bin/env bash
# The example lines of the manual page and of the README, imported by qzconv
# and exported again: each has ten fields (a tour header one), and comes back
# as it stands, so that no field was taken for another.
#   doc-examples.sh QZCONV MANUAL_PAGE README
set -uo pipefail
qzconv=$1 manual=$2 readme=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The manual's: the lines of its examples (.EX) with tabs (\et) in them, the
# roff escapes read.
awk '/^\.EX/ { inside = 1; next } /^\.EE/ { inside = 0 } inside && /\\et/' "$manual" |
  sed -e 's/\\et/\t/g' -e 's/\\-/-/g' -e 's/\\e/\\/g' >"$work/manual.txt"
# The README's: the indented lines after "(`→` stands for a tab):", up to
# the next blank line.
awk '/stands for a tab/ { inside = 1; next } inside && /^$/ && seen { inside = 0 }
     inside && /^    / { seen = 1; sub(/^    /, ""); print }' "$readme" |
  sed 's/→/\t/g' >"$work/readme.txt"

[ -s "$work/manual.txt" ] || fail "no example line found in $manual"
[ -s "$work/readme.txt" ] || fail "no example line found in $readme"

# check SOURCE SET: every line has ten fields or is a tour header; the import
# takes them all and the export gives them back.
check() {
  local name=$1 set=$2 text="$work/$1.csv"
  sed 's/$/\r/' "$work/$name.txt" >"$text"
  awk -F'\t' -v source="$name" 'NF != 10 && NF != 1 {
      printf "FAIL: %s: an example line has %d fields: %s\n", source, NF, $0; bad = 1 }
    END { exit bad }' "$work/$name.txt" >&2 || failures=$((failures + 1))
  if ! "$qzconv" import --set "$set" --numbers point "$text" "$work/$name.dat" 2>"$work/err"; then
    fail "$name: the import refused the examples: $(cat "$work/err")"
    return
  fi
  "$qzconv" export --numbers point "$work/$name.dat" "$work/$name.out" ||
    fail "$name: the export failed"
  cmp -s "$text" "$work/$name.out" ||
    fail "$name: the examples came back otherwise:$(diff <(tr -d '\r' <"$text") <(tr -d '\r' <"$work/$name.out"))"
}
check manual addressbook
check readme tourbook

[ "$failures" -eq 0 ] || exit 1
echo "the example lines of both import and come back as they stand"
