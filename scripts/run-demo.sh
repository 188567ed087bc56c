#!/usr/bin/env bash
# Installs what building needs and is missing, builds the converter,
# prepares a fresh demo device folder (demo/) and opens the converter's
# dialog on it.
#
# The demo folder stands for the device's root: its store files in
# ResidentFlash/Navigation are made from the sample text files in
# scripts/demo-data by the program's own import, and "sdmmc disk" (the
# memory card) starts empty. Every run starts from fresh demo data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/deps.sh
qz_install_deps build

build=${QZ_BUILD_DIR:-build/native}
# The tests are left to run-tests.sh, which turns them on again here.
cmake -S . -B "$build" -G Ninja -DQZ_BUILD_GUI=ON -DQZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QZ_JOBS:-$(nproc)}" --target QZ7100Convert qzconv

demo="$root/demo"
rm -rf "$demo"
mkdir -p "$demo/ResidentFlash/Navigation" "$demo/sdmmc disk"
while read -r set text store; do
  "$build/src/cli/qzconv" import --set "$set" --numbers point \
    "scripts/demo-data/$text" "$demo/ResidentFlash/Navigation/$store"
done <<'SETS'
addressbook AddressBook.csv Favorites.dat
lastdestinations LastDestinations.csv LastDestinationsManager.dat
tourbook TourBook.csv TourBookManager.dat
SETS
echo "Demo device folder: $demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display to open the dialog on (DISPLAY is not set)." >&2
  echo "Start it yourself there: \"$root/$build/src/app/QZ7100Convert\" \"$demo\"" >&2
  exit 1
fi
exec "$root/$build/src/app/QZ7100Convert" "$demo"
