#!/usr/bin/env bash
# The converter's Windows dialog under Wine, driven like a user with xdotool
# in a private Xvfb display, checked against qzconv.exe's bytes.
#
#   run-wine-scenario.sh SCENARIO BIN_DIR [SCREENSHOT]
#
# BIN_DIR holds QZ7100Convert.exe, qzconv.exe, stavo.exe (the stand-in for
# the navigation application) and probe.exe (reports what the windows show).
# SCENARIO:
#   commands  an export with the keyboard (the space bar), "0.0" with the
#             mouse, an import, a missing store file's message box, Exit;
#             no relaunch
#   relaunch  the program as rudezezoda.exe (also from a folder deeper than
#             MAX_PATH) starts stavo.exe once its dialog has closed, and a
#             missing stavo.exe shows nothing
#   keyboard  Enter on the focused button exports; Alt+L, Alt+T, Alt+A go to
#             their rows; a read-only store file, one that another program
#             holds and an export onto a folder are named with their cause;
#             an export onto a hidden system text file keeps its attributes;
#             a long folder is shortened in the status line, which keeps the
#             file name; qzconv names a missing folder. At QZ_SCENARIO_DPI
#             (in a Wine prefix of its own when it is not 96).
#   folder    started in a folder that is no device root with nothing
#             remembered: the folder chooser asks first; the folder picked
#             is used (the export and the status text), remembered in the
#             registry and used at the next start without asking; Ctrl+O
#             opens the chooser again; an argument wins
# Uses the Wine prefix in WINEPREFIX when there is one (with a wineserver
# running), otherwise makes a throw-away one.
set -euo pipefail
scenario=$1
bin=$(cd "$2" && pwd)
screenshot=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/wine-prefix.sh"

# The steps build on each other: the first failure ends the scenario.
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${drive_link:-}" ] && rm -f "$drive_link"
  [ -n "${device:-}" ] && rm -rf "$device"
  [ -n "${own_prefix:-}" ] && qz_wine_stop
  return 0
}
trap cleanup EXIT

dpi=${QZ_SCENARIO_DPI:-96}
[ "$dpi" = 96 ] || unset WINEPREFIX  # the desktop's DPI is the prefix's
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  own_prefix=1
  qz_wine_start
fi
if [ "$dpi" != 96 ]; then
  "$QZ_WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# A display of our own: keyboard input goes to whatever has the focus there.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' <"$display_file")"
rm -f "$display_file"

# The device: a drive of its own whose root holds "sdmmc disk" and
# "ResidentFlash\Navigation", so that the program's rooted paths land in it.
device=$(mktemp -d)
mkdir -p "$device/sdmmc disk" "$device/ResidentFlash/Navigation"
for letter in d e f g h i j k l m n o p q r s t u v w x y; do
  if ln -s "$device" "$WINEPREFIX/dosdevices/$letter:" 2>/dev/null; then
    drive_link="$WINEPREFIX/dosdevices/$letter:"
    drive="${letter^^}:"
    break
  fi
done
[ -n "${drive:-}" ] || { echo "no free drive letter" >&2; exit 1; }
nav="$device/ResidentFlash/Navigation"
card="$device/sdmmc disk"

# Runs a Windows program with the device's root as current folder.
on_device() { (cd "$device" && "$QZ_WINE64" "$@"); }
probe() { on_device "$bin/probe.exe" "$drive" "$@" 2>/dev/null | tr -d '\r'; }
qzconv() { on_device "$bin/qzconv.exe" "$@" >/dev/null 2>&1; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}

same_bytes() { [ -f "$1" ] && [ -f "$2" ] && cmp -s "$1" "$2"; }

# Starts the program, copied into the device as $1 (a path below its root,
# with slashes), from the device's drive.
start_app() {
  mkdir -p "$(dirname "$device/$1")"
  cp "$bin/QZ7100Convert.exe" "$device/$1"
  exe_title=$(basename "${1%.*}")
  local windows_path="$drive/$1"
  (cd "$device" && exec "$QZ_WINE64" "${windows_path//\//\\}") >/dev/null 2>&1 &
  app_pid=$!
  wait_for 900 probe control "$title" 1000 >/dev/null || fail "no dialog"
  # Input reaches the dialog once its X window is on the screen.
  wait_for 300 dialog_on_screen || fail "the dialog is not on the screen"
  sleep 0.3
}

dialog_on_screen() { xdotool search --onlyvisible --name "^$title" >/dev/null 2>&1; }
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

click() {  # click TITLE ID: a left click in the middle of the control
  local at
  at=$(probe control "$1" "$2") || fail "no control $2"
  xdotool mousemove $at click 1
}

# Message boxes are captioned with the executable title, the dialog with the
# template's caption.
title=QZ7100Convert
message_boxes() { probe boxes "$exe_title"; }
no_message_box() { ! probe boxes "$exe_title" >/dev/null; }
# box_shows CAPTION TEXT: one message box has that caption and shows that text.
box_shows() {
  local line
  while IFS= read -r line; do
    [ "${line%%$'\t'*}" = "$1" ] && [[ $'\t'"${line#*$'\t'}"$'\t' == *$'\t'"$2"$'\t'* ]] && return 0
  done < <(message_boxes)
  return 1
}
checked_is() { [ "$(probe checked "$title" "$1")" = "$2" ]; }

# The store files the dialog reads, made by qzconv from text files.
latin1() { printf '%b' "$1"; }
make_stores() {
  latin1 '"Home"\t"Hauptstra\xdfe"\t"1"\t"10115"\t"Berlin"\t"Mitte"\t52,520008\t13,404954\t""\t""\r\n"B\xfcro"\t"Am Markt"\t"2"\t"80331"\t"M\xfcnchen"\t""\t48,137154\t11,576124\t"Tor 3"\t"x"\r\n"S\xfcd"\t"K\xe4rntner Ring"\t""\t""\t"Wien"\t""\t-48,2\t-16,37\t""\t""\r\n' \
    >"$device/address.txt"
  qzconv import --set addressbook --numbers comma address.txt 'ResidentFlash\Navigation\Favorites.dat'
  [ -s "$nav/Favorites.dat" ] || fail "qzconv made no store file"
}

scenario_commands() {
  make_stores
  qzconv export --numbers comma 'ResidentFlash\Navigation\Favorites.dat' expected-comma.csv
  qzconv export --numbers point 'ResidentFlash\Navigation\Favorites.dat' expected-point.csv
  latin1 '"Alpen"\r\n"Start"\t"Bahnhof"\t""\t""\t""\t""\t47.421\t10.985\t""\t""\r\n"Ziel"\t"Gipfel"\t""\t""\t""\t""\t47.4212\t10.9863\t"2962 m"\t""\r\n"Leer"\r\n' \
    >"$device/tour.txt"
  qzconv import --set tourbook --numbers point tour.txt expected-tour.dat
  cp "$bin/stavo.exe" "$nav/stavo.exe"

  step "the dialog opens with \"0,0\" selected and the focus on AddressBook's export"
  start_app QZ7100Convert.exe
  checked_is 1008 1 || fail "\"0,0\" is not selected at the start"
  checked_is 1007 0 || fail "\"0.0\" is selected at the start"
  if [ -n "$screenshot" ]; then
    sleep 0.5
    import -window root "$screenshot" || fail "no screenshot"
  fi

  step "the space bar exports AddressBook with commas, as qzconv does"
  xdotool key space
  wait_for 300 same_bytes "$card/AddressBook.csv" "$device/expected-comma.csv" ||
    fail "the keyboard export differs from qzconv's: $(cmp "$card/AddressBook.csv" "$device/expected-comma.csv" 2>&1)"

  step "a click on \"0.0\" makes the next export use points"
  click "$title" 1007
  wait_for 300 checked_is 1007 1 || fail "the click did not select \"0.0\""
  checked_is 1008 0 || fail "\"0,0\" stayed selected"
  click "$title" 1000
  wait_for 300 same_bytes "$card/AddressBook.csv" "$device/expected-point.csv" ||
    fail "the export after \"0.0\" differs from qzconv's --numbers point"

  step "TourBook's import writes the store file qzconv writes"
  cp "$device/tour.txt" "$card/TourBook.csv"
  click "$title" 1005
  wait_for 300 same_bytes "$nav/TourBookManager.dat" "$device/expected-tour.dat" ||
    fail "the imported store file differs from qzconv's"
  [ -z "$(message_boxes)" ] || fail "the import showed a message: $(message_boxes)"

  step "a missing store file shows a message box captioned with the executable title"
  rm -f "$nav/LastDestinationsManager.dat"
  click "$title" 1001
  wait_for 300 message_boxes >/dev/null || fail "no message box"
  box_shows QZ7100Convert "$drive\\ResidentFlash\\Navigation\\LastDestinationsManager.dat was not found." ||
    fail "message box: $(message_boxes)"
  xdotool key Return
  wait_for 300 no_message_box || fail "Return did not close the message box"
  probe control "$title" 1000 >/dev/null || fail "the dialog closed with the message box"

  step "Exit ends the program, which starts nothing"
  click "$title" 1
  wait_for 300 app_ended || fail "Exit did not end the program"
  sleep 1
  [ ! -e "$nav/started" ] || fail "QZ7100Convert.exe started the navigation application"
}

scenario_relaunch() {
  make_stores
  cp "$bin/stavo.exe" "$nav/stavo.exe"

  step "as rudezezoda.exe, message boxes carry that title"
  start_app rudezezoda.exe
  rm -f "$nav/LastDestinationsManager.dat"
  click "$title" 1001
  wait_for 300 message_boxes >/dev/null || fail "no message box"
  box_shows rudezezoda "$drive\\ResidentFlash\\Navigation\\LastDestinationsManager.dat was not found." ||
    fail "message box: $(message_boxes)"
  xdotool key Return
  wait_for 300 no_message_box || fail "Return did not close the message box"

  step "Escape closes the dialog, then stavo.exe is started"
  [ ! -e "$nav/started" ] || fail "stavo.exe ran while the dialog was open"
  xdotool key Escape
  wait_for 300 app_ended || fail "Escape did not end the program"
  wait_for 300 test -e "$nav/started" || fail "stavo.exe was not started"

  step "the relaunch works from a folder whose path is longer than MAX_PATH"
  rm -f "$nav/started"
  local deep=Programs
  while [ ${#deep} -le 280 ]; do deep="$deep/a folder with a long name"; done
  start_app "$deep/RUDEZEZODA.EXE"
  click "$title" 1
  wait_for 300 app_ended || fail "Exit did not end the program"
  wait_for 300 test -e "$nav/started" || fail "stavo.exe was not started from the deep folder"

  step "with stavo.exe missing, the program ends without a word"
  rm -f "$nav/stavo.exe" "$nav/started"
  start_app RudEzezoda.exe
  click "$title" 1
  wait_for 300 app_ended || fail "the program did not end: a failed relaunch stopped it"
  [ -z "$(xdotool search --onlyvisible --name . 2>/dev/null)" ] ||
    fail "a window is left: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null)"
}

scenario_folder() {
  make_stores
  local chooser="Where are the device's files? Pick the folder with Favorites.dat, or a copy of the device's folders"
  # A copy of the device in D:\demo; the program starts in D:\home.
  mkdir -p "$device/demo/ResidentFlash/Navigation" "$device/demo/sdmmc disk" "$device/home"
  cp "$nav/Favorites.dat" "$device/demo/ResidentFlash/Navigation/"
  "$QZ_WINE64" reg delete 'HKCU\Software\QZ7100Convert' /f >/dev/null 2>&1 || true
  start_in() {  # start_in FOLDER [ARGUMENT]: FOLDER below the device's root
    cp "$bin/QZ7100Convert.exe" "$device/QZ7100Convert.exe"
    exe_title=QZ7100Convert
    (cd "$device/$1" && shift && exec "$QZ_WINE64" "$drive\\QZ7100Convert.exe" "$@") >/dev/null 2>&1 &
    app_pid=$!
  }
  wait_dialog() {
    wait_for 900 probe control "$title" 1000 >/dev/null || fail "no dialog"
    wait_for 300 dialog_on_screen || fail "the dialog is not on the screen"
    sleep 0.3
  }
  title_is() { [ "$(probe title "$title")" = "$1" ]; }
  chooser_open() { probe window "$chooser" >/dev/null; }

  step "from a folder that is no device root, with nothing remembered, the chooser asks first"
  start_in home
  wait_for 900 chooser_open || fail "no folder chooser"
  sleep 1
  probe control "$title" 1000 >/dev/null && fail "the dialog opened before the chooser"
  [ -z "$screenshot" ] || import -window root "${screenshot%.png}-chooser.png"
  xdotool type --delay 30 "$drive\\demo"
  xdotool key Return
  # Wine's chooser may first go into the folder typed: then "Open" picks it.
  sleep 1
  if chooser_open; then xdotool key Return; fi
  wait_dialog
  title_is "QZ7100Convert — $drive\\demo" || fail "title: $(probe title "$title")"

  step "the export writes into the picked folder and the status text says so"
  xdotool key space
  wait_for 300 test -s "$device/demo/sdmmc disk/AddressBook.csv" || fail "no AddressBook.csv"
  wait_for 300 test "$(probe text "$title" 1010)" = "AddressBook: 3 records written to $drive\\demo\\sdmmc disk\\AddressBook.csv" ||
    fail "status text: $(probe text "$title" 1010)"
  [ -z "$(message_boxes)" ] || fail "the export showed a message: $(message_boxes)"
  if [ -n "$screenshot" ]; then
    sleep 0.5
    import -window root "$screenshot" || fail "no screenshot"
  fi
  "$QZ_WINE64" reg query 'HKCU\Software\QZ7100Convert' /v Folder 2>/dev/null | tr -d '\r' |
    grep -qF "$drive\\demo" || fail "the folder is not in the registry"

  step "Ctrl+O opens the chooser again; cancelled, the folder stays"
  xdotool key ctrl+o
  wait_for 300 chooser_open || fail "Ctrl+O opened no chooser"
  xdotool key Escape
  wait_for 300 eval '! chooser_open' || fail "Escape did not close the chooser"
  title_is "QZ7100Convert — $drive\\demo" || fail "title after a cancel: $(probe title "$title")"
  click "$title" 1
  wait_for 300 app_ended || fail "Exit did not end the program"

  step "the next start opens on the remembered folder without asking"
  start_in home
  wait_dialog
  title_is "QZ7100Convert — $drive\\demo" || fail "title at the next start: $(probe title "$title")"
  chooser_open && fail "the chooser asked again"
  click "$title" 1
  wait_for 300 app_ended || fail "Exit did not end the program"

  step "an argument wins; there the files lie side by side"
  mkdir -p "$device/flat"
  cp "$nav/Favorites.dat" "$device/flat/"
  start_in home "$drive\\flat"
  wait_dialog
  title_is "QZ7100Convert — $drive\\flat" || fail "title with an argument: $(probe title "$title")"
  click "$title" 1000
  wait_for 300 same_bytes "$device/flat/AddressBook.csv" "$device/demo/sdmmc disk/AddressBook.csv" ||
    fail "the export beside Favorites.dat differs"
  click "$title" 1
  wait_for 300 app_ended || fail "Exit did not end the program"
}

# The dialog by keyboard, its status line and its messages, at the DPI of
# QZ_SCENARIO_DPI (96 unless given; another one gets a prefix of its own).
scenario_keyboard() {
  make_stores
  qzconv import --set lastdestinations --numbers comma address.txt 'ResidentFlash\Navigation\LastDestinationsManager.dat'
  qzconv export --numbers comma 'ResidentFlash\Navigation\Favorites.dat' expected-comma.csv
  local focus_is
  focus_is() { [ "$(probe focus "$title")" = "$1" ]; }

  step "Enter on the focused button exports; the dialog stays open"
  start_app QZ7100Convert.exe
  # The dialog gives its first button the focus once Wine has made it the
  # active window, which can come after it is on the screen.
  wait_for 100 focus_is 1000 || fail "the focus is on $(probe focus "$title"), not AddressBook's export"
  xdotool key Return
  wait_for 300 same_bytes "$card/AddressBook.csv" "$device/expected-comma.csv" ||
    fail "Enter did not export AddressBook"
  sleep 0.5
  app_ended && fail "Enter closed the dialog"
  [ -z "$(message_boxes)" ] || fail "the export showed a message: $(message_boxes)"

  step "Alt+L, Alt+T and Alt+A go to their rows; Enter there exports that row"
  xdotool key alt+l
  wait_for 100 focus_is 1001 || fail "Alt+L: the focus is on $(probe focus "$title")"
  xdotool key Return
  wait_for 300 test -s "$card/LastDestinations.csv" || fail "Enter on LastDestinations exported nothing"
  xdotool key alt+t
  wait_for 100 focus_is 1002 || fail "Alt+T: the focus is on $(probe focus "$title")"
  xdotool key alt+a
  wait_for 100 focus_is 1000 || fail "Alt+A: the focus is on $(probe focus "$title")"

  step "a store file that is read-only is named with its cause"
  cp "$card/AddressBook.csv" "$card/AddressBook.keep"
  probe setattributes "$drive\\ResidentFlash\\Navigation\\Favorites.dat" 1 || fail "no read-only attribute"
  click "$title" 1003
  wait_for 300 message_boxes >/dev/null || fail "no message box"
  box_shows QZ7100Convert "Can't open File:\\n$drive\\ResidentFlash\\Navigation\\Favorites.dat is read-only." ||
    fail "message box: $(message_boxes)"
  xdotool key Return
  wait_for 300 no_message_box || fail "Return did not close the message box"
  probe setattributes "$drive\\ResidentFlash\\Navigation\\Favorites.dat" 80 || fail "the attribute stays"

  step "a store file that another program holds is named with its cause"
  # Its "held" straight from the pipe: through tr it would wait in a buffer.
  coproc holder { on_device "$bin/probe.exe" "$drive" hold "$drive\\ResidentFlash\\Navigation\\Favorites.dat" 15 2>/dev/null; }
  read -r -t 60 held <&"${holder[0]}" || true
  [ "${held%$'\r'}" = held ] || fail "the store file could not be held"
  click "$title" 1003
  wait_for 300 message_boxes >/dev/null || fail "no message box"
  box_shows QZ7100Convert "A sharing violation occurred while accessing $drive\\ResidentFlash\\Navigation\\Favorites.dat." ||
    fail "message box: $(message_boxes)"
  xdotool key Return
  wait_for 300 no_message_box || fail "Return did not close the message box"
  wait "$holder_PID" 2>/dev/null || true  # the store file is let go

  step "an export onto a folder is named with its cause"
  rm -f "$card/AddressBook.csv"
  mkdir "$card/AddressBook.csv"
  xdotool key alt+a Return
  wait_for 300 message_boxes >/dev/null || fail "no message box"
  box_shows QZ7100Convert "Can't open File:\\n$drive\\sdmmc disk\\AddressBook.csv is a folder." ||
    fail "message box: $(message_boxes)"
  xdotool key Return
  wait_for 300 no_message_box || fail "Return did not close the message box"
  rmdir "$card/AddressBook.csv"

  step "an export onto a hidden system text file keeps its attributes"
  cp "$card/AddressBook.keep" "$card/AddressBook.csv"
  printf 'old\r\n' >"$card/AddressBook.csv"
  probe setattributes "$drive\\sdmmc disk\\AddressBook.csv" 6 || fail "no hidden attribute"
  local before
  before=$(probe attributes "$drive\\sdmmc disk\\AddressBook.csv")
  [ $((0x$before & 6)) -eq 6 ] || fail "the text file is not hidden and system: $before"
  xdotool key alt+a Return
  wait_for 300 same_bytes "$card/AddressBook.csv" "$device/expected-comma.csv" ||
    fail "the hidden text file was not written: $(message_boxes)"
  local after
  after=$(probe attributes "$drive\\sdmmc disk\\AddressBook.csv")
  [ $((0x$after & 6)) -eq 6 ] || fail "the export lost the attributes: $before -> $after"
  [ -z "$(message_boxes)" ] || fail "the export showed a message: $(message_boxes)"
  probe setattributes "$drive\\sdmmc disk\\AddressBook.csv" 80 || true

  step "Escape closes the dialog"
  xdotool key Escape
  wait_for 300 app_ended || fail "Escape did not end the program"

  step "a long folder: the status line shortens it in the middle and keeps the file name"
  local deep=flat
  while [ ${#deep} -le 150 ]; do deep="$deep/a folder with a long name"; done
  mkdir -p "$device/$deep"
  cp "$nav/Favorites.dat" "$device/$deep/"
  local windows_deep="$drive\\${deep//\//\\}"
  cp "$bin/QZ7100Convert.exe" "$device/QZ7100Convert.exe"
  exe_title=QZ7100Convert
  (cd "$device/flat" && exec "$QZ_WINE64" "$drive\\QZ7100Convert.exe" "$windows_deep") >/dev/null 2>&1 &
  app_pid=$!
  wait_for 900 probe control "$title" 1000 >/dev/null || fail "no dialog"
  wait_for 300 dialog_on_screen || fail "the dialog is not on the screen"
  sleep 0.3
  xdotool key Return
  wait_for 300 test -s "$device/$deep/AddressBook.csv" || fail "no export into the long folder"
  local status
  status=$(probe text "$title" 1010)
  [[ $status == "AddressBook: 3 records written to $drive\\"*…*"\\AddressBook.csv" ]] ||
    fail "status text: $status"
  if [ -n "$screenshot" ]; then
    sleep 0.5
    import -window root "$screenshot" || fail "no screenshot"
  fi
  click "$title" 1
  wait_for 300 app_ended || fail "Exit did not end the program"

  step "qzconv names the file and the cause too, on one line"
  local message
  message=$(on_device "$bin/qzconv.exe" export 'ResidentFlash\Navigation\Favorites.dat' 'missing\AddressBook.csv' 2>&1 >/dev/null | tr -d '\r' || true)
  [ "$message" = "Can't open File: The folder of missing\\AddressBook.csv does not exist." ] ||
    fail "qzconv: $message"
}

"scenario_$scenario"
echo "$scenario: passed"
