#!/usr/bin/env bash
# check-manual-page.sh PAGE...: each page renders with groff and with man
# without a single warning.
set -euo pipefail
warnings=
for page in "$@"; do
  warnings+=$(groff -ww -man -z "$page" 2>&1)
  if command -v man >/dev/null; then
    warnings+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  fi
done
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
