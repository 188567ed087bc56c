#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the native build (unit tests, command line, dialog and window tests), the
# sanitizer build, the Windows build under Wine and short fuzzing runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/deps.sh
qz_install_deps test

jobs=$(nproc)
# ccache, when it is there, keeps the objects of earlier runs (of any clone:
# paths below the source folder are taken as relative to it).
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$root"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
total_passed=0
total_failed=0
failed_stages=()

# run_ctest STAGE BUILD_DIR: runs ctest there and adds up its counts.
run_ctest() {
  local stage=$1 dir=$2 log
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  local line passed failed total
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then
    failed_stages+=("$stage (no tests ran)")
  else
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    # A test that failed runs once more on its own: a program that Wine or
    # the emulator could not start at all under load fails with no output.
    # One that passes then is named, and still counts as passed.
    if [ "$failed" -gt 0 ] && [ "$failed" -le 5 ]; then
      local again
      echo "=== $stage: the failed tests once more, one at a time"
      ctest --test-dir "$dir" --rerun-failed --output-on-failure -j 1 2>&1 | tee "$log"
      again=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
      if [ -n "$again" ]; then
        failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$again")
        [ "$failed" -gt 0 ] || echo "=== $stage: they passed the second time (see above)"
      fi
    fi
    passed=$((total - failed))
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    [ "$failed" -eq 0 ] || failed_stages+=("$stage")
  fi
  rm -f "$log"
}

# build STAGE BUILD_DIR CMAKE_ARGS...: every stage builds with warnings as errors.
build() {
  local stage=$1 dir=$2; shift 2
  echo "=== $stage: configure and build ($dir)"
  if ! cmake -S . -B "$dir" -G Ninja -DQZ_WERROR=ON "${launcher[@]}" "$@" >/dev/null || ! cmake --build "$dir" -j "$jobs"; then
    failed_stages+=("$stage (build)")
    return 1
  fi
}

# The native build: unit tests, qzconv, the Qt dialog and its window tests,
# the manual page and the Debian package. A plain Release build, as users
# and packagers make it, so that it stays free of warnings.
if build native build/native -DQZ_BUILD_GUI=ON -DQZ_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release; then
  run_ctest native build/native
fi

# The whole test suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
# Any report fails the test that caused it.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if build sanitize build/sanitize -DQZ_BUILD_GUI=OFF \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"; then
  run_ctest sanitize build/sanitize
fi
unset ASAN_OPTIONS UBSAN_OPTIONS

# Fuzzing: the export of store bytes and the import of text bytes on memory
# streams, with AddressSanitizer and UndefinedBehaviorSanitizer, each target
# for QZ_FUZZ_SECONDS (60) from its seed corpus and regressions. An input
# that fails is left in build/fuzz/tests/fuzz/work/<target>/.
if build fuzz build/fuzz -DQZ_BUILD_GUI=OFF -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DQZ_FUZZ_SECONDS=${QZ_FUZZ_SECONDS:-60}" \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"; then
  run_ctest fuzz build/fuzz
fi

# The XML parser of the cross builds: Debian's own expat source package,
# built with each cross compiler as a static library (scripts/build-expat.sh).
expat_args() {
  local prefix
  prefix=$(bash scripts/build-expat.sh "$1" build) || return 1
  echo "-DEXPAT_INCLUDE_DIR=$prefix/include"
  echo "-DEXPAT_LIBRARY=$prefix/lib/libexpat.a"
}
mapfile -t expat_windows < <(expat_args windows) || true
mapfile -t expat_arm < <(expat_args arm) || true
[ ${#expat_windows[@]} -eq 2 ] || failed_stages+=("windows (expat)")
[ ${#expat_arm[@]} -eq 2 ] || failed_stages+=("arm (expat)")
# zlib with minizip (KMZ) and RapidJSON's headers (GeoJSON) likewise, from
# Debian's zlib and rapidjson source packages (scripts/build-zlib.sh,
# scripts/build-rapidjson.sh).
map_libraries_args() {
  local zlib rapidjson
  zlib=$(bash scripts/build-zlib.sh "$1" build) || return 1
  rapidjson=$(bash scripts/build-rapidjson.sh build) || return 1
  echo "-DZLIB_INCLUDE_DIR=$zlib/include"
  echo "-DZLIB_LIBRARY=$zlib/lib/libz.a"
  echo "-DMINIZIP_INCLUDE_DIR=$zlib/include"
  echo "-DMINIZIP_LIBRARY=$zlib/lib/libminizip.a"
  echo "-DRAPIDJSON_INCLUDE_DIR=$rapidjson"
}
mapfile -t maplibs_windows < <(map_libraries_args windows) || true
mapfile -t maplibs_arm < <(map_libraries_args arm) || true
[ ${#maplibs_windows[@]} -eq 5 ] || failed_stages+=("windows (zlib, minizip, RapidJSON)")
[ ${#maplibs_arm[@]} -eq 5 ] || failed_stages+=("arm (zlib, minizip, RapidJSON)")

# The Windows build, cross-compiled with MinGW-w64: its tests, the Win32 file
# layer's and the dialog's, run under Wine in a fresh prefix that is removed
# afterwards.
source scripts/wine-prefix.sh
if build windows build/windows "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-w64-x86_64.cmake" \
    "${expat_windows[@]}" "${maplibs_windows[@]}" \
    -DQZ_BUILD_GUI=ON; then
  trap qz_wine_stop EXIT
  trap 'qz_wine_stop; exit 130' INT TERM
  # The Windows zip: the two programs, README.txt and LICENSE.txt (with CR LF)
  # and qzconv.html.
  zip_log=$(mktemp)
  if (cd build/windows && cpack -G ZIP >"$zip_log" 2>&1) &&
      bash tests/package/check-windows-zip.sh build/windows/QZ7100Convert-*-win64.zip >>"$zip_log" 2>&1; then
    echo "windows: $(ls build/windows/QZ7100Convert-*-win64.zip)"
  else
    cat "$zip_log"
    failed_stages+=("windows (zip)")
  fi
  rm -f "$zip_log"
  if qz_wine_start; then
    run_ctest windows build/windows
  else
    failed_stages+=("windows (Wine prefix)")
  fi
  qz_wine_stop
  trap - EXIT INT TERM
fi

# The core on the device's processor, 32-bit ARM (32-bit size_t and pointers,
# unsigned char), cross-compiled without the dialog; its tests, qzconv's
# among them, run under qemu-user with the cross C library.
if build arm build/arm "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/arm-linux-gnueabihf.cmake" \
    "${expat_arm[@]}" "${maplibs_arm[@]}" \
    -DQZ_BUILD_GUI=OFF; then
  run_ctest arm build/arm
fi

echo
echo "=== Summary"
for s in "${failed_stages[@]}"; do echo "FAILED: $s"; done
echo "total: $total_passed passed, $total_failed failed"
[ ${#failed_stages[@]} -eq 0 ] && [ "$total_failed" -eq 0 ]
