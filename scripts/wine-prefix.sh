# Sourced by the test scripts: a fresh, throw-away Wine prefix for the
# Windows build's tests.
#   qz_wine_start   makes the prefix in a temporary folder, boots it, keeps a
#                   wineserver running and starts a private Xvfb for the
#                   windows (exports WINEPREFIX, WINEDEBUG, DISPLAY, ...)
#   qz_wine_stop    stops the wineserver and Xvfb and removes the prefix
# QZ_WINE64 and QZ_WINESERVER name the two programs.
QZ_WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
QZ_WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

qz_wine_start() {
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qz-wine.XXXXXX") || return 1
  export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local display_file
  display_file=$(mktemp)
  QZ_PREVIOUS_DISPLAY=${DISPLAY-}
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  QZ_XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] && export DISPLAY=":$(tr -d '\n' <"$display_file")"
  rm -f "$display_file"
  [ -n "${DISPLAY:-}" ] || return 1
  # One wineserver for all tests (starting one per test costs 0.3 s each);
  # it ends by itself a minute after its last program, should nobody stop it.
  "$QZ_WINESERVER" -p60
  # Booting starts Wine's own background programs, which then stay for every
  # test. Started by a test instead, they would keep its output pipe open.
  "$QZ_WINE64" wineboot -i >/dev/null 2>&1
  # Without a window manager (Xvfb), managed windows make every close stall
  # and leave the keyboard focus unset.
  "$QZ_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >/dev/null 2>&1
  [ -d "$WINEPREFIX/drive_c/windows/system32" ]
}

qz_wine_stop() {
  if [ -n "${QZ_XVFB_PID:-}" ]; then
    kill "$QZ_XVFB_PID" 2>/dev/null
    unset QZ_XVFB_PID
    if [ -n "${QZ_PREVIOUS_DISPLAY:-}" ]; then export DISPLAY=$QZ_PREVIOUS_DISPLAY; else unset DISPLAY; fi
  fi
  [ -n "${WINEPREFIX:-}" ] || return 0
  "$QZ_WINESERVER" -k 2>/dev/null
  "$QZ_WINESERVER" -w 2>/dev/null
  case "$WINEPREFIX" in
    "${TMPDIR:-/tmp}"/qz-wine.*) rm -rf "$WINEPREFIX" ;;
  esac
  unset WINEPREFIX
}
