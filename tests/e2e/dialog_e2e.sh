#!/usr/bin/env bash
# The converter's dialog as its users see it, in a real X server (Xvfb),
# driven by xdotool against the built program in a temporary device folder,
# with a fresh, empty home folder of its own.
#
#   dialog_e2e.sh QZ7100CONVERT QZCONV SAMPLE_FOLDER OUTPUT_FOLDER
#
# Leaves screenshots of the folder chooser, the dialog and a message box in
# OUTPUT_FOLDER.
set -euo pipefail
app=$(realpath "$1") qzconv=$(realpath "$2") samples=$(realpath "$3") out=$(realpath "$4")

for tool in Xvfb xdotool xdpyinfo import; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ ! -s "$work/app.log" ] || sed "s/^/program: /" "$work/app.log" >&2
  exit 1
}
# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
  local tries=$(($1 * 10)); shift
  while ! "$@" 2>/dev/null; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# An X server on a display that is free, and that answers: on a busy
# machine one may go away as it starts, so up to three are tried.
for attempt in 1 2 3; do
  : >"$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  if wait_for 30 test -s "$work/display"; then
    export DISPLAY=":$(head -1 "$work/display")"
    if wait_for 10 xdpyinfo && kill -0 "$xvfb_pid" 2>/dev/null; then
      break
    fi
  fi
  sed "s/^/xvfb: /" "$work/xvfb.log" >&2
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  [ "$attempt" -lt 3 ] || fail "Xvfb did not start"
done
echo "display $DISPLAY"

# The device: store files from the samples, an empty memory card.
device="$work/device"
nav="$device/ResidentFlash/Navigation"
card="$device/sdmmc disk"
mkdir -p "$nav" "$card"
"$qzconv" import --set addressbook --numbers point "$samples/AddressBook.csv" "$nav/Favorites.dat"
"$qzconv" import --set lastdestinations --numbers point "$samples/LastDestinations.csv" \
  "$nav/LastDestinationsManager.dat"
"$qzconv" import --set tourbook --numbers point "$samples/TourBook.csv" "$nav/TourBookManager.dat"

# start_dialog PROGRAM: runs it in the device folder and sets $win.
start_dialog() {
  (cd "$device" && exec "$1") >"$work/app.log" 2>&1 &
  app_pid=$!
  find_dialog
}
# window_named PATTERN: sets $found to a visible window whose name matches.
# Searched again and again rather than with --sync, which fails when a
# window goes while it looks (the folder chooser closing).
window_named() {
  found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
  [ -n "$found" ]
}
# find_dialog: waits for the dialog, titled with its folder, and sets $win.
find_dialog() {
  wait_for 30 window_named '^QZ7100Convert .' || fail "no dialog window"
  win=$found
  xdotool windowfocus --sync "$win"
  sleep 0.3
}
# The dialog and its message boxes (captioned "QZ7100Convert").
visible_windows() { xdotool search --onlyvisible --name '^QZ7100Convert' 2>/dev/null | wc -l; }
# click_units X Y: a click at a point of the dialog given in dialog units
# (264 x 163: the device's 132 and the strip below).
click_units() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" $(($1 * WIDTH / 264)) $(($2 * HEIGHT / 163)) click 1
}
# strip: a digest of the pixels of the strip below the device's controls.
strip() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window "$win" -crop "${WIDTH}x$((HEIGHT * 31 / 163))+0+$((HEIGHT * 132 / 163))" \
    +repage "$work/strip.png"
  identify -format '%#' "$work/strip.png"
}
# same FILE EXPECTED: the files are equal.
same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
gone() { ! kill -0 "$1" 2>/dev/null; }
settled() { [ -s "$1" ] && [ "$(visible_windows)" -eq 1 ]; }

# As the menu starts it: in the home folder, which is no device root, and
# nothing remembered yet. The folder chooser asks first; the demo folder
# typed into it becomes the dialog's folder.
export HOME="$work/home"
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
(cd "$HOME" && exec "$app") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 30 window_named "^Where are the device's files\? Pick the folder with Favorites.dat, or a copy of the device's folders\$" ||
  fail "no folder chooser at the start"
chooser=$found
xdotool windowfocus --sync "$chooser"
sleep 0.3
import -window "$chooser" "$out/chooser.png"
xdotool type --delay 20 "$device"
xdotool key Return
find_dialog
[ "$(xdotool getwindowname "$win")" = "QZ7100Convert — $device" ] ||
  fail "title: $(xdotool getwindowname "$win")"
before=$(strip)
xdotool key space  # AddressBook "-> csv"
wait_for 30 settled "$card/AddressBook.csv" || fail "no AddressBook.csv from the picked folder"
wait_for 30 test "$(strip)" != "$before" || fail "no status text after the export"
import -window "$win" "$out/dialog.png"
grep -qxF "Folder=$device" "$HOME/.config/QZ7100Convert/QZ7100Convert.conf" ||
  fail "the folder was not remembered"
xdotool key Escape
wait_for 30 gone "$app_pid" || fail "Escape did not end the program"
app_pid=
rm "$card/AddressBook.csv"

# The next start from the menu opens on that folder without asking.
(cd "$HOME" && exec "$app") >"$work/app.log" 2>&1 &
app_pid=$!
find_dialog
[ "$(xdotool getwindowname "$win")" = "QZ7100Convert — $device" ] ||
  fail "title at the second start: $(xdotool getwindowname "$win")"
xdotool key Escape
wait_for 30 gone "$app_pid" || fail "Escape did not end the program"
app_pid=

# A folder given as the argument wins; there the files lie side by side,
# and the home folder is shown as "~".
flat="$HOME/navi"
mkdir -p "$flat"
cp "$nav/Favorites.dat" "$flat/"
(cd "$HOME" && exec "$app" navi) >"$work/app.log" 2>&1 &
app_pid=$!
find_dialog
[ "$(xdotool getwindowname "$win")" = "QZ7100Convert — ~/navi" ] ||
  fail "title with an argument: $(xdotool getwindowname "$win")"
xdotool key space
wait_for 30 settled "$flat/AddressBook.csv" || fail "no AddressBook.csv beside Favorites.dat"
"$qzconv" export --numbers comma "$nav/Favorites.dat" "$work/comma.csv"
same "$flat/AddressBook.csv" "$work/comma.csv"
xdotool key Escape
wait_for 30 gone "$app_pid" || fail "Escape did not end the program"
app_pid=

# The device folder as the current folder: the device's own flows.
start_dialog "$app"

# Space on the focused first button: AddressBook "-> csv", option "0,0".
xdotool key space
wait_for 30 settled "$card/AddressBook.csv" || fail "no AddressBook.csv"
"$qzconv" export --numbers comma "$nav/Favorites.dat" "$work/comma.csv"
same "$card/AddressBook.csv" "$work/comma.csv"
grep -q $'\t48,137154\t11,576124\t' "$card/AddressBook.csv" || fail "no commas"

# "0.0", then "-> csv" again with the mouse: points.
rm "$card/AddressBook.csv"
click_units 28 113    # the "0.0" radio button
click_units 96 19     # AddressBook "-> csv"
wait_for 30 settled "$card/AddressBook.csv" || fail "no second AddressBook.csv"
"$qzconv" export --numbers point "$nav/Favorites.dat" "$work/point.csv"
same "$card/AddressBook.csv" "$work/point.csv"

# LastDestinations "csv ->" through the keyboard: the focus is on the
# AddressBook "-> csv" button that was clicked; three tabs reach 1004.
printf '"Neues Ziel"\t"Gartenstra\xdfe 5"\t"01067"\t"Dresden"\t""\t"Sachsen"\t51.050400\t13.737300\t""\t""\r\n' \
  >"$card/LastDestinations.csv"
before=$(cksum <"$nav/LastDestinationsManager.dat")
# The keys go to the dialog once it has the focus and is idle again after
# the export that the click started (keys sent earlier were seen to get lost).
xdotool windowfocus --sync "$win"
sleep 0.3
xdotool key Tab Tab Tab Return
wait_for 30 test "$(cksum <"$nav/LastDestinationsManager.dat")" != "$before" ||
  fail "LastDestinationsManager.dat was not written"
[ "$(visible_windows)" -eq 1 ] || fail "the import showed a message"
"$qzconv" export --numbers point "$nav/LastDestinationsManager.dat" "$work/last.csv"
same "$work/last.csv" "$card/LastDestinations.csv"

# A message box: TourBook "csv ->" without a text file on the card.
click_units 152 81
wait_for 30 test "$(visible_windows)" -eq 2 || fail "no message box"
box=$(xdotool search --onlyvisible --name '^QZ7100Convert$' | grep -v "^$win\$" | head -1)
import -window "$box" "$out/message.png"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_for 30 test "$(visible_windows)" -eq 1 || fail "the message box stayed"
xdotool windowfocus --sync "$win"
sleep 0.3

# Exit: the focus is on the TourBook "csv ->" button that was clicked; one
# tab reaches Exit.
xdotool key Tab space
wait_for 30 gone "$app_pid" || fail "Exit did not end the program"
wait "$app_pid" || fail "exit status $?"
app_pid=
[ ! -e "$work/relaunched" ] || fail "relaunched under its own name"

# Under the navigation application's name, the program starts it again
# once the dialog has closed (here with Escape, the cancel command).
printf '#!/bin/sh\necho started > "%s/relaunched"\n' "$work" >"$nav/stavo.exe"
chmod +x "$nav/stavo.exe"
mkdir -p "$device/Windows"
cp "$app" "$device/Windows/rudezezoda"
start_dialog "$device/Windows/rudezezoda"
xdotool key Escape
wait_for 30 test -e "$work/relaunched" || fail "stavo.exe was not started"
wait_for 30 gone "$app_pid" || fail "the program did not end"
app_pid=
echo "PASS"
