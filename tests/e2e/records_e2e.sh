#!/usr/bin/env bash
# The records window as its users work with it, in a real X server (Xvfb),
# driven by xdotool against the built program in a temporary device folder:
# open the address book from the dialog, edit a name and a coordinate, add a
# record, delete one, move one, undo, paste a block of lines as a
# spreadsheet puts them on the clipboard, save; then `qzconv export` of the
# store file shows exactly those edits. Then a refused cell, closing with
# unsaved changes, a GPX added with "Add from file…" and taken back with
# Ctrl+Z, and the tour book at 96 and 144 DPI.
#
#   records_e2e.sh QZ7100CONVERT QZCONV CLIPBOARD SAMPLE_FOLDER OUTPUT_FOLDER [windows]
#
# CLIPBOARD puts a file's text on the clipboard, as a spreadsheet's Ctrl+C
# does. With "windows" the programs are the Windows build's .exe files, run
# under Wine (scripts/wine-prefix.sh), the same keys pressed and the same
# results checked. Leaves screenshots of the records window in OUTPUT_FOLDER
# (records-linux-96dpi.png, ..., records-windows-144dpi.png).
set -euo pipefail
app=$(realpath "$1") qzconv=$(realpath "$2") clipboard=$(realpath "$3")
samples=$(realpath "$4") out=$(realpath "$5") system=${6:-linux}

for tool in Xvfb xdotool xdpyinfo import iconv; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= app_pid= clip_pid=
cleanup() {
  [ -z "$clip_pid" ] || kill "$clip_pid" 2>/dev/null || true
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  [ -z "${own_prefix:-}" ] || qz_wine_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ ! -s "$work/app.log" ] || sed "s/^/program: /" "$work/app.log" >&2
  import -window root "$out/records-failure.png" 2>/dev/null || true
  exit 1
}
wait_for() {
  local tries=$(($1 * 10)); shift
  while ! "$@" 2>/dev/null; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

quiet() { "$@" >/dev/null; }
if [ "$system" = windows ]; then
  source "$(dirname "$0")/../../scripts/wine-prefix.sh"
  if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
    own_prefix=1
    qz_wine_start || fail "no Wine prefix"
  fi
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fi
for attempt in 1 2 3; do
  : >"$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  if wait_for 30 test -s "$work/display"; then
    export DISPLAY=":$(head -1 "$work/display")"
    if wait_for 10 quiet xdpyinfo && kill -0 "$xvfb_pid" 2>/dev/null; then
      break
    fi
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  [ "$attempt" -lt 3 ] || fail "Xvfb did not start"
done

# The programs: native, or the .exe files under Wine with the paths as
# Windows sees them (drive Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
qz() {
  if [ "$system" = windows ]; then
    local args=() arg
    for arg in "$@"; do
      case $arg in /*) args+=("$(windows_path "$arg")") ;; *) args+=("$arg") ;; esac
    done
    "$QZ_WINE64" "$qzconv" "${args[@]}"
  else
    "$qzconv" "$@"
  fi
}
# fill_clipboard FILE: its text on the clipboard (the Linux helper holds it
# until it is ended; the Windows one leaves it to the system and ends).
fill_clipboard() {
  if [ "$system" = windows ]; then
    "$QZ_WINE64" "$clipboard" "$(windows_path "$1")" >"$work/clipboard.log" 2>&1 ||
      fail "the clipboard was not filled"
  else
    "$clipboard" "$1" >"$work/clipboard.log" 2>&1 &
    clip_pid=$!
    wait_for 30 grep -q ready "$work/clipboard.log" || fail "the clipboard was not filled"
  fi
}

device="$work/device"
nav="$device/ResidentFlash/Navigation"
mkdir -p "$nav" "$device/sdmmc disk"
shown_nav=$nav sep=/
[ "$system" = linux ] || { shown_nav=$(windows_path "$nav"); sep=\\; }
qz import --set addressbook --numbers point "$samples/AddressBook.csv" "$nav/Favorites.dat"
qz import --set tourbook --numbers point "$samples/TourBook.csv" "$nav/TourBookManager.dat"
export HOME="$work/home"
mkdir -p "$HOME"

window_named() {
  found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
  [ -n "$found" ]
}
# focus WINDOW: the window gets the keyboard (there is no window manager).
focus() {
  xdotool windowfocus --sync "$1"
  sleep 0.3
}
# keys KEY...: pressed one after another, each given time to act.
keys() {
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.15
  done
}
# edit TEXT: F2 on the current cell, its text replaced, Enter.
edit() {
  keys F2 ctrl+a
  xdotool type --delay 30 "$1"
  keys Return
}
title() { xdotool getwindowname "$records"; }
gone() { ! kill -0 "$1" 2>/dev/null; }
title_is() { [ "$(title)" = "$1" ]; }

# start [ENVIRONMENT...]: the dialog in the device folder; sets $dialog.
start() {
  if [ "$system" = windows ]; then
    (cd "$device" && exec env "$@" "$QZ_WINE64" "$app" "$(windows_path "$device")") \
      >"$work/app.log" 2>&1 &
  else
    (cd "$device" && exec env "$@" "$app") >"$work/app.log" 2>&1 &
  fi
  app_pid=$!
  wait_for 30 window_named '^QZ7100Convert .' || fail "no dialog window"
  dialog=$found
  focus "$dialog"
}
# open_records SHORTCUT LABEL STORE: the dialog's shortcut opens the
# records window of STORE; sets $records.
open_records() {
  focus "$dialog"
  xdotool key "$1"
  wait_for 30 window_named "^$2 — " || fail "no records window for $2"
  records=$found
  focus "$records"
  title_is "$2 — $3" || fail "title: $(title)"
}
stop() {
  focus "$dialog"
  xdotool key Escape
  wait_for 30 gone "$app_pid" || fail "the program did not end"
  app_pid=
}

# The address book: Zuhause, Büro, Bäckerei Süß, Großmarkt Nord, Café Löwenzahn.
start
open_records ctrl+e AddressBook "$shown_nav${sep}Favorites.dat"
qz export --numbers point "$nav/Favorites.dat" "$work/before.csv"

edit "Daheim"                       # the name of the first record
keys Right Right Right Right Right Right
edit "48,2"                         # its coordinate 1, with a decimal comma
wait_for 10 title_is "*AddressBook — $shown_nav${sep}Favorites.dat" || fail "no unsaved mark: $(title)"
keys Home Insert                    # a new record after it
edit "Neu"
keys Down Down Delete               # Bäckerei Süß goes
keys alt+Up                         # Großmarkt Nord above Büro
keys Down Delete ctrl+z             # Büro deleted and back again
# Two rows as a spreadsheet copies them: cells separated by tabs, no quotes,
# decimal commas, a line feed after each row.
printf 'Hotel am See\tSeestra\xc3\x9fe 1\t88709\tMeersburg\t\tBaden-W\xc3\xbcrttemberg\t47,69\t9,27\t\t\nTankstelle\tA8\t89073\tUlm\t\t\t48,4\t9,99\tRastplatz\t\n' \
  >"$work/block.txt"
fill_clipboard "$work/block.txt"
focus "$records"
keys ctrl+v
keys ctrl+s
wait_for 10 title_is "AddressBook — $shown_nav${sep}Favorites.dat" || fail "not saved: $(title)"
[ -z "$clip_pid" ] || kill "$clip_pid"
clip_pid=

qz export --numbers point "$nav/Favorites.dat" "$work/after.csv"
line() { sed -n "$1p" "$work/before.csv"; }
{
  line 1 | sed 's/^"Zuhause"/"Daheim"/; s/\t48\.137154\t/\t48.200000\t/'
  printf '"Neu"\t""\t""\t""\t""\t""\t0.000000\t0.000000\t""\t""\r\n'
  line 4
  line 2
  printf '"Hotel am See"\t"Seestra\xdfe 1"\t"88709"\t"Meersburg"\t""\t"Baden-W\xfcrttemberg"\t47.690000\t9.270000\t""\t""\r\n'
  printf '"Tankstelle"\t"A8"\t"89073"\t"Ulm"\t""\t""\t48.400000\t9.990000\t"Rastplatz"\t""\r\n'
  line 5
} >"$work/expected.csv"
cmp -s "$work/after.csv" "$work/expected.csv" || {
  diff <(iconv -f ISO-8859-1 -t UTF-8 "$work/expected.csv") \
       <(iconv -f ISO-8859-1 -t UTF-8 "$work/after.csv") >&2 || true
  fail "the store file does not hold exactly the edits"
}

# Find: Ctrl+F, a part of a name in other letter case; the record found is
# deleted and saved, then brought back and saved again.
keys ctrl+Home ctrl+f
sleep 0.5
xdotool type --delay 30 "TANKST"
keys Return
sleep 0.3
focus "$records"
keys Delete ctrl+s
wait_for 10 title_is "AddressBook — $shown_nav${sep}Favorites.dat" || fail "not saved: $(title)"
qz export --numbers point "$nav/Favorites.dat" "$work/found.csv"
grep -av '^"Tankstelle"' "$work/expected.csv" >"$work/without.csv"
cmp -s "$work/found.csv" "$work/without.csv" || fail "Find did not go to the record"
keys ctrl+z ctrl+s
wait_for 10 title_is "AddressBook — $shown_nav${sep}Favorites.dat" || fail "not saved: $(title)"
qz export --numbers point "$nav/Favorites.dat" "$work/back.csv"
cmp -s "$work/back.csv" "$work/expected.csv" || fail "Ctrl+Z did not bring the record back"

# A coordinate the import would refuse is refused in place, with the reason.
keys ctrl+Home Right Right Right Right Right Right
edit "north"
wait_for 10 window_named '^\*?AddressBook — ' || fail "no message"
sleep 0.5
import -window root "$work/refused.png"
keys Return Escape                   # the message, then the editor opened again
focus "$records"
title_is "AddressBook — $shown_nav${sep}Favorites.dat" || fail "a refused value changed the records"

# Closing with unsaved changes asks; Cancel keeps the window, Discard closes it.
keys Home
edit "Weg damit"
keys Escape
sleep 0.5
keys Escape                          # the question's Cancel
focus "$records"
title_is "*AddressBook — $shown_nav${sep}Favorites.dat" || fail "Cancel closed the window"
keys Escape
sleep 0.5
keys Tab Return                      # Save, Discard: Discard
wait_for 10 window_named '^QZ7100Convert .' || fail "no dialog after closing the window"
! window_named '^\*?AddressBook — ' || fail "the window stayed open"
qz export --numbers point "$nav/Favorites.dat" "$work/discarded.csv"
cmp -s "$work/discarded.csv" "$work/expected.csv" || fail "Discard wrote the store file"

# Add from file… (Alt+F): a GPX of two places, one of them "Daheim" again a
# few metres away. The chooser takes the file's path; the list's places fit
# either order, so it asks which coordinate is the latitude (coordinate1, the
# default); the report is told; only the new place is added, as one edit.
cat >"$work/trip.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="e2e" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="48.20002" lon="11.57613"><name>daheim</name></wpt>
  <wpt lat="53.5417" lon="9.9841"><name>Hafen</name></wpt>
</gpx>
GPX
open_records ctrl+e AddressBook "$shown_nav${sep}Favorites.dat"
keys alt+f
wait_for 30 window_named '^Add from file' || fail "no file chooser"
focus "$found"
trip=$work/trip.gpx
[ "$system" = linux ] || trip=$(windows_path "$trip")
xdotool type --delay 20 "$trip"
keys Return
sleep 1
keys Return                          # coordinate1 is the latitude
sleep 1
keys Tab space                       # Qt: "Show Details…" (Windows shows them)
sleep 0.5
# The screen where the window is: the report's message box lies above it.
eval "$(xdotool getwindowgeometry --shell "$records")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
  "$out/records-add-from-file-$system.png"
keys Escape                          # the report closes
focus "$records"
wait_for 10 title_is "*AddressBook — $shown_nav${sep}Favorites.dat" || fail "nothing added: $(title)"
keys ctrl+s
wait_for 10 title_is "AddressBook — $shown_nav${sep}Favorites.dat" || fail "not saved: $(title)"
qz export --numbers point "$nav/Favorites.dat" "$work/merged.csv"
{
  cat "$work/expected.csv"
  printf '"Hafen"\t""\t""\t""\t""\t""\t53.541700\t9.984100\t""\t""\r\n'
} >"$work/expected-merged.csv"
cmp -s "$work/merged.csv" "$work/expected-merged.csv" || {
  diff <(iconv -f ISO-8859-1 -t UTF-8 "$work/expected-merged.csv") \
       <(iconv -f ISO-8859-1 -t UTF-8 "$work/merged.csv") >&2 || true
  fail "Add from file did not add exactly the new place"
}
keys ctrl+z ctrl+s                   # one Ctrl+Z takes the whole merge back
wait_for 10 title_is "AddressBook — $shown_nav${sep}Favorites.dat" || fail "not saved: $(title)"
qz export --numbers point "$nav/Favorites.dat" "$work/unmerged.csv"
cmp -s "$work/unmerged.csv" "$work/expected.csv" || fail "Ctrl+Z did not take the merge back"
keys Escape
wait_for 10 window_named '^QZ7100Convert .' || fail "no dialog after closing the window"
stop

# The tour book at 96 and at 144 DPI: tours in bold with their stop counts.
for dpi in 96 144; do
  if [ "$system" = windows ]; then
    "$QZ_WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
      >/dev/null 2>&1
    start
  else
    start QT_SCALE_FACTOR="$(awk "BEGIN { print $dpi / 96 }")"
  fi
  open_records ctrl+t TourBook "$shown_nav${sep}TourBookManager.dat"
  keys Down Down
  sleep 0.5
  import -window "$records" "$out/records-$system-${dpi}dpi.png"
  keys Escape
  wait_for 10 window_named '^QZ7100Convert .' || fail "the tour book did not close"
  stop
done
[ "$system" = linux ] ||
  "$QZ_WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
echo "records window ($system): all steps passed"
