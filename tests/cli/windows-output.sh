#!/usr/bin/env bash
# qzconv.exe's own texts under Wine, as a Windows user meets them:
#   windows-output.sh QZCONV_EXE VERSION
# Redirected to a file: UTF-8 with CR LF line ends (help, version, check's
# line, messages); an export to standard output stays byte for byte. On a
# console (Wine's, on a pseudo-terminal): every character as it is, where
# UTF-8 bytes written as such would show in the console's code page.
# Uses the Wine prefix in WINEPREFIX when there is one, otherwise makes a
# throw-away one.
set -euo pipefail
qzconv=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-prefix.sh"

work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  [ -n "${own_prefix:-}" ] && qz_wine_stop
  return 0
}
trap cleanup EXIT
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  own_prefix=1
  qz_wine_start
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns the arguments into UTF-16, and a console's text back into the
# terminal's bytes, by the locale.
export LC_ALL=C.UTF-8
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
run() { "$QZ_WINE64" "$qzconv" "$@"; }
shown() { od -c "$1" | head -20; }

# Every LF has a CR before it, and there is at least one line.
crlf_only() {
  local lines with_cr
  lines=$(tr -cd '\n' <"$1" | wc -c)
  with_cr=$(LC_ALL=C grep -c $'\r$' "$1" || true)
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$with_cr" ] && [ "$(tail -c1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ]
}

echo "--- --help and --version redirected to a file"
run --help >help.txt || fail "--help failed"
crlf_only help.txt || fail "--help: not CR LF throughout: $(shown help.txt)"
grep -q 'See qzconv.html for the text file format' help.txt || fail "--help does not point at qzconv.html"
! grep -q 'qzconv(1)' help.txt || fail "--help names qzconv(1)"
run --version >version.txt || fail "--version failed"
[ "$(cat version.txt)" = "qzconv (QZ7100Convert) $version"$'\r' ] || fail "--version: $(shown version.txt)"

echo "--- /? is the help, and the help speaks Windows"
run '/?' >help-windows.txt || fail "/? failed"
cmp -s help.txt help-windows.txt || fail "/? shows another text than --help"
status=0; run export '/?' >help-after.txt || status=$?
[ "$status" -eq 0 ] && cmp -s help.txt help-after.txt || fail "export /? is not the help ($status)"
grep -q '/?' help.txt || fail "the help does not name /?"
! grep -qE 'FIFO|byte for byte|\./-' help.txt || fail "the help speaks of POSIX files"

echo "--- started without arguments in a console not its own: the usage, no waiting"
status=0; timeout 60 "$QZ_WINE64" "$qzconv" </dev/null >noargs.txt 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "without arguments it ends with $status"
grep -q 'no command given' noargs.txt || fail "without arguments: $(shown noargs.txt)"

echo "--- a wrong command line on standard error"
status=0; run export 2>usage.txt || status=$?
[ "$status" -eq 2 ] || fail "a wrong command line exits with $status"
crlf_only usage.txt || fail "usage: not CR LF throughout: $(shown usage.txt)"

echo "--- messages with names beyond ASCII, redirected: UTF-8"
for name in 'Fehlt-Müller.dat' 'Łódź.dat' 'Ελλάδα.dat'; do
  status=0; run export "$name" out.csv 2>err.txt || status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status"
  [ "$(cat err.txt)" = "$name was not found."$'\r' ] || fail "$name: $(shown err.txt)"
done

echo "--- check's line"
printf '"Home"\t"Hauptstra\xdfe"\t"1"\t"10115"\t"Berlin"\t""\t52,52\t13,40\t""\t""\r\n' >Müller.csv
run check --set addressbook Müller.csv >check.txt || fail "check failed"
[ "$(cat check.txt)" = $'1 record; read as ISO 8859-1, separated by tabs\r' ] || fail "check: $(shown check.txt)"

echo "--- an export to standard output is the text file, byte for byte"
run import --set addressbook Müller.csv Favorites.dat || fail "import failed"
run export Favorites.dat file.csv || fail "export to a file failed"
run export Favorites.dat - >piped.csv || fail "export to standard output failed"
cmp -s file.csv piped.csv || fail "standard output differs from the file: $(cmp file.csv piped.csv 2>&1)"
printf '"Home"\t"Hauptstra\xdfe"\t"1"\t"10115"\t"Berlin"\t""\t52,520000\t13,400000\t""\t""\r\n' >expected.csv
cmp -s expected.csv file.csv || fail "the export: $(shown file.csv)"

echo "--- on a console: every character as it is"
# script(1) gives Wine a terminal, on which Wine makes a console of it; the
# escape sequences of the cursor and the CR are the terminal's own.
on_console() {
  local line
  printf -v line '%q ' "$QZ_WINE64" "$qzconv" "$@"
  { timeout 120 script -qec "$line" /dev/null </dev/null || true; } | sed -e $'s/\x1b\\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r'
}
for name in 'Fehlt-Müller.dat' 'Łódź.dat'; do
  seen=$(on_console export "$name" out.csv)
  [ "$seen" = "$name was not found." ] || fail "the console shows: $(printf '%s' "$seen" | od -c | head)"
done
seen=$(on_console --version)
[ "$seen" = "qzconv (QZ7100Convert) $version" ] || fail "the console shows: $seen"

echo "--- alone in a console of its own without arguments (a double click): it says what it is and waits for a key"
printf -v line '%q ' "$QZ_WINE64" "$qzconv"
seen=$({ sleep 8; printf 'x'; sleep 5; } | timeout 120 script -qec "$line" /dev/null 2>/dev/null |
  sed -e $'s/\x1b\\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r' || true)
grep -q 'qzconv is a command-line program' <<<"$seen" || fail "a double click shows: $seen"
grep -q 'qzconv /?' <<<"$seen" || fail "a double click does not name qzconv /?: $seen"
grep -q 'Press any key' <<<"$seen" || fail "a double click does not wait: $seen"

[ "$failures" -eq 0 ] || exit 1
echo "passed"
