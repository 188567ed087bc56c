#!/usr/bin/env bash
# run-fuzzer.sh FUZZER SECONDS WORK SEEDS... [-- LIBFUZZER_OPTIONS...]
# Fuzzes for SECONDS, starting from the seed folders that exist. New inputs
# go to WORK/corpus (emptied first), an input that fails to WORK/crash-* and
# the like; copy such an input to regressions/<target>/ to keep it tested.
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3
shift 3
seeds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  [ -d "$1" ] && seeds+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
rm -rf "$work"
mkdir -p "$work/corpus"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" "${seeds[@]}"
