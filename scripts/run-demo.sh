#!/usr/bin/env bash
# Installs what is missing, builds the converter, prepares a fresh demo
# device folder and opens the converter's dialog in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/deps.sh
qz_install_deps
cmake -S . -B build/native -G Ninja >/dev/null
cmake --build build/native -j "$(nproc)"
echo "Built: build/native/src/cli/qzconv"
