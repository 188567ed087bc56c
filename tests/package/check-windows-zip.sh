#!/usr/bin/env bash
# The Windows zip as a Windows user unpacks it:
#   check-windows-zip.sh ZIP
# The two programs, README.txt and LICENSE.txt as plain text with CR LF line
# ends, and qzconv's manual as qzconv.html; nothing else.
set -uo pipefail
zip=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

listing=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
[ "$listing" = 'LICENSE.txt QZ7100Convert.exe README.txt qzconv.exe qzconv.html ' ] ||
  fail "the zip holds: $listing"
unzip -q "$zip" -d "$work" || fail "the zip does not unpack"

# Plain text: no NUL, every LF after a CR, ending in CR LF.
windows_text() {
  local lines with_cr
  [ -s "$1" ] || return 1
  [ "$(tr -d '\000' <"$1" | wc -c)" -eq "$(wc -c <"$1")" ] || return 1
  lines=$(tr -cd '\n' <"$1" | wc -c)
  with_cr=$(LC_ALL=C grep -c $'\r$' "$1")
  [ "$lines" -eq "$with_cr" ] && [ "$(tail -c2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ]
}
for text in README.txt LICENSE.txt; do
  windows_text "$work/$text" || fail "$text is not plain text with CR LF line ends"
done
grep -q 'MIT License' "$work/LICENSE.txt" || fail "LICENSE.txt is not the licence"
! grep -q '@[A-Z_]*@' "$work/README.txt" || fail "README.txt has a placeholder left"
for wanted in 'QZ7100Convert.exe' 'qzconv export' 'qzconv.html' 'qzconv import --set addressbook'; do
  grep -qF "$wanted" "$work/README.txt" || fail "README.txt does not mention $wanted"
done

# The manual page as a web page: whole, with its sections and messages.
html="$work/qzconv.html"
head -c 15 "$html" | grep -q '<!DOCTYPE html>' || fail "qzconv.html is not HTML"
for wanted in 'id="TEXT_FILE_FORMAT"' 'id="EXIT_STATUS"' 'id="DIAGNOSTICS"' 'Unerwartetes' '</html>'; do
  grep -qF "$wanted" "$html" || fail "qzconv.html lacks $wanted"
done

# Both speak Windows: Windows paths, ^ to go on in the next line, more; no
# POSIX pipes, FIFOs or byte names, and no file that is not in the zip.
for doc in README.txt qzconv.html; do
  for unwanted in '| less' '/dev/stdin' 'FIFO' 'sequence of bytes' 'README.md' 'device/ResidentFlash'; do
    ! grep -qF "$unwanted" "$work/$doc" || fail "$doc speaks POSIX: $unwanted"
  done
  grep -qE ' \^\s*$' "$work/$doc" || fail "$doc has no ^ line continuation"
done
grep -qF '| more' "$html" || fail "qzconv.html does not page with more"
! grep -qE '\\$' "$html" || fail "qzconv.html goes on in the next line with \\"
grep -qF 'D:\ResidentFlash\Navigation' "$html" || fail "qzconv.html has no Windows path"
grep -qF 'five address components' "$work/README.txt" || fail "README.txt miscounts the columns"
grep -qF 'qzconv /?' "$work/README.txt" || fail "README.txt does not name qzconv /?"

# The programs: a GUI and a console program for x86-64.
file "$work/QZ7100Convert.exe" | grep -q 'PE32+ executable (GUI) x86-64' ||
  fail "QZ7100Convert.exe: $(file -b "$work/QZ7100Convert.exe")"
file "$work/qzconv.exe" | grep -q 'PE32+ executable (console) x86-64' ||
  fail "qzconv.exe: $(file -b "$work/qzconv.exe")"

[ "$failures" -eq 0 ] || exit 1
echo "the zip holds: $listing"
