#!/usr/bin/env bash
# The dialog's labels at the DPI settings Windows offers most, each in the
# Win32 dialog tests' label check:
#   labels-at-dpi.sh UI_WIN32_TESTS_EXE DPI...
# Runs in a Wine prefix of its own (with its own Xvfb), whose desktop DPI
# (HKCU\Control Panel\Desktop LogPixels) it sets, so that tests running
# meanwhile in another prefix keep theirs.
set -euo pipefail
tests=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/wine-prefix.sh"
unset WINEPREFIX
trap qz_wine_stop EXIT
qz_wine_start
failed=0
for dpi in "$@"; do
  echo "--- $dpi DPI"
  "$QZ_WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  QZ_TEST_DPI=$dpi "$QZ_WINE64" "$tests" \
    --gtest_filter='Win32Dialog.EveryLabelShowsItsWholeText:Win32Dialog.BuildsTemplate102*' || failed=1
done
exit "$failed"
