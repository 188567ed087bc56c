#!/usr/bin/env bash
# The conversion benchmark: builds qzconv and the benchmark tools into
# build/bench, generates address books and tour books of 1,000 to 1,000,000
# records (in build/bench/data, kept for the next run), and for each size
# times `qzconv export` and `qzconv import` as whole processes against the
# floor for the same bytes (bench/Floor.cpp). At the largest size it also
# times the import of the same records from GPX and from a text whose lines
# end with CR alone, each beside the text import. Prints a table and checks
# the targets; the exit status is 1 when a target was missed.
#
#   bash bench/run.sh                 every size, 5 runs each
#   QZ_BENCH_SIZES="1000 10000" QZ_BENCH_RUNS=3 bash bench/run.sh
#
# Columns: records per second (median of the runs), the median time divided
# by the floor's median time (the ratio the targets use), the same for the
# processor time (user + system, which other load on the machine disturbs
# less), peak resident memory (/usr/bin/time), and
# system calls per 1,000 records (strace -c -f, at 10,000 records; the
# floor's in brackets). The micro-benchmarks of the inner loops are
# build/bench/bench/qz_microbench (Google Benchmark), not run here. At
# 100,000 records the records window's model is timed too (bench/Records.cpp):
# opening a store file for editing must take less than a second.
#
# Targets: at 1,000,000 records import and export take at most twice their
# floor, and time per record grows by at most half from 10,000 records on;
# the GPX import reads at least half as many records per second as the text
# import; a text with CR line ends imports as fast as one with LF (within
# 15 %, the timings' noise; these two compare processor time); peak memory
# stays within 16 MiB + the longest line (held as UTF-16, two bytes a
# character) whatever the size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sizes=(${QZ_BENCH_SIZES:-1000 10000 100000 1000000})
runs=${QZ_BENCH_RUNS:-5}
build=build/bench
data=$build/data
work=$build/work
strace_size=10000

for tool in cmake ninja /usr/bin/time strace awk; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/run.sh needs $tool; see the set-up in README.md (scripts/deps.sh)." >&2
    exit 1
  fi
done

echo "=== Building into $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQZ_BUILD_GUI=OFF -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 >/dev/null
qzconv=$build/src/cli/qzconv
generate=$build/bench/qz_bench_generate
floor=$build/bench/qz_bench_floor

mkdir -p "$data"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# Data sets: generated text files, and store files made from them by the
# import itself. Kept between runs; a changed generator makes them again.
stamp=$(cksum <"$generate" | cut -d" " -f1)
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -f "$data"/*
fi
echo "=== Data sets in $data"
for n in "${sizes[@]}"; do
  for set in addressbook tourbook; do
    if [ ! -s "$data/$set-$n.dat" ]; then
      "$generate" "$set" "$n" "$data/$set-$n.txt"
      "$qzconv" import --set "$set" "$data/$set-$n.txt" "$data/$set-$n.dat"
    fi
  done
done
echo "$stamp" >"$data/stamp"

# longest_line FILE: the bytes of its longest line (CR, LF or CR LF ends).
longest_line() {
  LC_ALL=C awk 'BEGIN { RS = "\r\n|\r|\n" } length($0) > m { m = length($0) } END { print m + 0 }' "$1"
}

size_of() { stat -c %s "$1"; }

# time_once COMMAND...: runs it, prints the seconds it took and the
# processor seconds it used (user + system).
time_once() {
  local TIMEFORMAT='%3R %3U %3S' times
  times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$times"
}

# median COLUMN: the median of that column of the lines read.
median() {
  awk -v c="$1" '{ print $c }' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# peak_kib COMMAND...: the peak resident memory in KiB.
peak_kib() {
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null
  tail -1 "$work/time"
}

# syscalls COMMAND...: the number of system calls of the process and its children.
syscalls() {
  strace -c -f -o "$work/strace" "$@" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/strace"
}

# The two commands of each operation: the conversion and its floor.
# measure OP SET N: sets program_cmd and floor_cmd.
commands_for() {
  local op=$1 set=$2 n=$3
  local txt=$data/$set-$n.txt dat=$data/$set-$n.dat
  if [ "$op" = export ]; then
    program_cmd=("$qzconv" export "$dat" "$work/out.txt")
    floor_cmd=("$floor" export "$dat" "$(size_of "$txt")" "$work/floor.txt")
  else
    program_cmd=("$qzconv" import --set "$set" "$txt" "$work/out.dat")
    floor_cmd=("$floor" import "$txt" "$(size_of "$dat")" "$work/floor.dat")
  fi
}

results=$work/results
: >"$results"
echo "=== Timing: $runs runs of each, the conversion and its floor taking turns" \
  "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
for n in "${sizes[@]}"; do
  for set in addressbook tourbook; do
    for op in export import; do
      commands_for "$op" "$set" "$n"
      "${program_cmd[@]}" >/dev/null
      "${floor_cmd[@]}" >/dev/null  # warm the caches
      : >"$work/program-times"
      : >"$work/floor-times"
      for ((r = 0; r < runs; r++)); do
        time_once "${program_cmd[@]}" >>"$work/program-times"
        time_once "${floor_cmd[@]}" >>"$work/floor-times"
      done
      program_time=$(median 1 <"$work/program-times")
      floor_time=$(median 1 <"$work/floor-times")
      program_cpu=$(median 2 <"$work/program-times")
      floor_cpu=$(median 2 <"$work/floor-times")
      peak=$(peak_kib "${program_cmd[@]}")
      calls=- floor_calls=-
      if [ "$n" = "$strace_size" ]; then
        calls=$(syscalls "${program_cmd[@]}")
        floor_calls=$(syscalls "${floor_cmd[@]}")
      fi
      echo "$n $set $op $program_time $floor_time $peak $calls $floor_calls $(size_of "$data/$set-$n.txt")" \
        "$program_cpu $floor_cpu $(longest_line "$data/$set-$n.txt")" \
        | tee -a "$results" | awk '{ printf "  %8d %-11s %-6s %.3f s (floor %.3f s)\n", $1, $2, $3, $4, $5 }'
    done
  done
done

# The other inputs at the largest size, each beside the text import of the
# same records, taking turns: the GPX that `qzconv export --format gpx`
# writes, and the text with its line ends made CR alone (both kept in the
# data folder).
big=${sizes[${#sizes[@]}-1]}
inputs_missed=0
echo "=== Import at $big records from GPX and from CR-ended lines, beside the text"
for set in addressbook tourbook; do
  txt=$data/$set-$big.txt dat=$data/$set-$big.dat
  gpx=$data/$set-$big.gpx cr=$data/$set-$big-cr.txt
  [ -s "$gpx" ] || "$qzconv" export --format gpx --order lat-lon "$dat" "$gpx"
  [ -s "$cr" ] || tr -d '\n' <"$txt" >"$cr"
  text_cmd=("$qzconv" import --set "$set" "$txt" "$work/out.dat")
  gpx_cmd=("$qzconv" import --set "$set" --format gpx --order lat-lon "$gpx" "$work/out.dat")
  cr_cmd=("$qzconv" import --set "$set" "$cr" "$work/out.dat")
  : >"$work/text-times"
  : >"$work/gpx-times"
  : >"$work/cr-times"
  for ((r = 0; r < runs; r++)); do
    time_once "${text_cmd[@]}" >>"$work/text-times"
    time_once "${gpx_cmd[@]}" >>"$work/gpx-times"
    time_once "${cr_cmd[@]}" >>"$work/cr-times"
  done
  text_time=$(median 1 <"$work/text-times")
  gpx_time=$(median 1 <"$work/gpx-times")
  cr_time=$(median 1 <"$work/cr-times")
  text_cpu=$(median 2 <"$work/text-times")
  gpx_cpu=$(median 2 <"$work/gpx-times")
  cr_cpu=$(median 2 <"$work/cr-times")
  gpx_peak=$(peak_kib "${gpx_cmd[@]}")
  cr_peak=$(peak_kib "${cr_cmd[@]}")
  bound=$(( (16777216 + 2 * $(longest_line "$txt")) / 1024 ))
  awk -v set="$set" -v n="$big" -v t="$text_time" -v g="$gpx_time" -v c="$cr_time" \
    -v tc="$text_cpu" -v gc="$gpx_cpu" -v cc="$cr_cpu" \
    -v gp="$gpx_peak" -v cp="$cr_peak" -v b="$bound" '
    function check(ok, what) { printf "  %-4s %s\n", ok ? "ok" : "MISS", what; if (!ok) missed = 1 }
    BEGIN {
      printf "  %-11s text %.3f s (%.0f records/s), GPX %.3f s (%.0f records/s, %.1f MiB),", set, t, n / t, g, n / g, gp / 1024
      printf " CR %.3f s (%.0f records/s, %.1f MiB)\n", c, n / c, cp / 1024
      printf "  %-11s processor time: text %.3f s, GPX %.3f s, CR %.3f s\n", "", tc, gc, cc
      # The checks take the processor time, which other load disturbs less.
      check(tc / gc >= 0.5, sprintf("%s: GPX import at %.2fx the text import'"'"'s records per processor second (at least 0.5x; %.2fx by the clock)", set, tc / gc, t / g))
      check(cc <= 1.15 * tc, sprintf("%s: CR-ended import takes %.2fx the processor time of the LF-ended (at most 1.15x; %.2fx by the clock)", set, cc / tc, c / t))
      check(gp <= b && cp <= b, sprintf("%s: peak memory of the GPX and CR imports within %.1f MiB", set, b / 1024))
      exit missed
    }' || inputs_missed=1
done

# qzconv diff at the largest size: each store file against its own export
# with one field changed in the middle, the case that must stay near linear
# ("a few seconds"), and its peak memory against 2 x (store + text) + 16 MiB.
diff_missed=0
diff_once() { "$qzconv" diff --quiet "$@" >/dev/null || [ $? -eq 1 ]; }
echo "=== qzconv diff at $big records, one field changed"
for set in addressbook tourbook; do
  dat=$data/$set-$big.dat
  "$qzconv" export --numbers point "$dat" "$work/exported.txt"
  awk -v middle=$((big / 2 + 1)) 'BEGIN { FS = OFS = "\t" }
    NR >= middle && NF >= 10 && !done { $4 = "\"changed\""; done = 1 } { print }' \
    "$work/exported.txt" >"$work/one.txt"
  : >"$work/diff-times"
  for ((r = 0; r < runs; r++)); do
    time_once diff_once "$dat" "$work/one.txt" >>"$work/diff-times"
  done
  diff_time=$(median 1 <"$work/diff-times")
  diff_peak=$(peak_kib "$qzconv" diff --quiet "$dat" "$work/one.txt")
  bound=$(( (2 * ($(size_of "$dat") + $(size_of "$work/one.txt")) + 16777216) / 1024 ))
  printf "  %-11s %.3f s, peak %.1f MiB (at most %.1f MiB)\n" "$set" "$diff_time" \
    "$(awk -v k="$diff_peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$bound" 'BEGIN { print k / 1024 }')"
  # The records of both sides: texts, the record and the diff's own tables
  # (tests/reliability: at most 150 bytes a record besides its texts), what
  # the peak grows by from the smallest size's diff.
  small=${sizes[0]}
  small_peak=$(peak_kib "$qzconv" diff --quiet "$data/$set-$small.dat" "$data/$set-$small.txt")
  if [ "$big" -gt "$small" ]; then
    printf "  %-11s diff bytes per record: %d (a record of either side, its texts included)\n" "$set" \
      "$(( (diff_peak - small_peak) * 1024 / (2 * (big - small)) ))"
  fi
  if ! awk -v t="$diff_time" -v p="$diff_peak" -v b="$bound" 'BEGIN { exit !(t <= 10 && p <= b) }'; then
    echo "  MISS qzconv diff of the $set: at most 10 s and the memory bound"
    diff_missed=1
  fi
done

# The records window at 100,000 records: a store file opened for editing
# (under a second), drawn, edited and saved (bench/Records.cpp).
records_missed=0
for set in addressbook tourbook; do
  [ -s "$data/$set-100000.dat" ] || continue
  echo "=== Records window"
  "$build/bench/qz_bench_records" "$set" "$data/$set-100000.dat" "$runs" || records_missed=1
done

# qzconv import --merge of 100,000 records into 100,000 (or at the largest
# size below that): the source is the store's own export with every other
# destination (every other tour) renamed, so that half of it is already
# there and half is added. Target: at most 10 s here ("seconds, not
# minutes"); the report must count both halves.
merge_n=0
for n in "${sizes[@]}"; do
  if [ "$n" -le 100000 ]; then merge_n=$n; fi
done
merge_missed=0
if [ "$merge_n" -gt 0 ]; then
  echo "=== qzconv import --merge at $merge_n into $merge_n records"
  for set in addressbook tourbook; do
    dat=$data/$set-$merge_n.dat
    "$qzconv" export --numbers point "$dat" "$work/exported.txt"
    if [ "$set" = tourbook ]; then
      awk 'BEGIN { FS = OFS = "\t" } NF == 1 && (++t % 2 == 0) { sub(/^"/, "\"New ") } { print }' \
        "$work/exported.txt" >"$work/source.txt"
    else
      awk 'BEGIN { FS = OFS = "\t" } NR % 2 == 0 { sub(/^"/, "\"New ", $1) } { print }' \
        "$work/exported.txt" >"$work/source.txt"
    fi
    : >"$work/merge-times"
    for ((r = 0; r < runs; r++)); do
      cp "$dat" "$work/merged.dat"
      time_once "$qzconv" import --merge --set "$set" "$work/source.txt" "$work/merged.dat" \
        >>"$work/merge-times"
    done
    cp "$dat" "$work/merged.dat"
    summary=$("$qzconv" import --merge --set "$set" "$work/source.txt" "$work/merged.dat" | tail -n 1)
    merge_time=$(median 1 <"$work/merge-times")
    printf "  %-11s %.3f s: %s\n" "$set" "$merge_time" "$summary"
    if ! awk -v t="$merge_time" 'BEGIN { exit !(t <= 10) }' || ! grep -q "^Added [1-9]" <<<"$summary" ||
      ! grep -q "already there [1-9]" <<<"$summary"; then
      echo "  MISS qzconv import --merge of the $set: at most 10 s, half added and half already there"
      merge_missed=1
    fi
  done
fi

echo
echo "=== Results ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); median of $runs runs)"
awk '
  BEGIN {
    printf "%9s  %-11s  %-6s  %12s  %8s  %8s  %9s  %9s  %14s\n", "records", "set", "op", "records/s",
      "ratio", "floor s", "cpu ratio", "peak MiB", "calls/1000 rec"
  }
  {
    calls = ($7 == "-") ? "-" : sprintf("%.1f (%.1f)", $7 * 1000 / $1, $8 * 1000 / $1)
    cpu = ($11 > 0) ? sprintf("%.2fx", $10 / $11) : "-"
    printf "%9d  %-11s  %-6s  %12.0f  %7.2fx  %8.3f  %9s  %9.1f  %14s\n", $1, $2, $3, $1 / $4, $4 / $5,
      $5, cpu, $6 / 1024, calls
  }' "$results"

echo
echo "=== Targets"
awk -v mid=10000 -v big=1000000 '
  { key = $2 " " $3; time[$1, key] = $4; ratio[$1, key] = $4 / $5; peak[$1, key] = $6 * 1024
    longest[$1, $2] = $12; keys[key] = 1 }
  function check(ok, what) { printf "  %-4s %s\n", ok ? "ok" : "MISS", what; if (!ok) missed = 1 }
  END {
    for (key in keys) {
      if (!((big, key) in time)) continue
      check(ratio[big, key] <= 2, sprintf("%s at %d: %.2fx its floor (at most 2x)", key, big, ratio[big, key]))
      if ((mid, key) in time) {
        growth = (time[big, key] / big) / (time[mid, key] / mid)
        check(growth <= 1.5, sprintf("%s: time per record at %d is %.2fx that at %d (at most 1.5x)", key, big, growth, mid))
      }
      split(key, part, " ")
      bound = 16 * 1048576 + 2 * longest[big, part[1]]
      check(peak[big, key] <= bound, sprintf("%s: peak memory at %d is %.1f MiB (at most %.1f MiB: 16 MiB + the longest line)",
        key, big, peak[big, key] / 1048576, bound / 1048576))
    }
    if (!((big, "addressbook export") in time)) print "  (the targets are checked at " big " records)"
    exit missed
  }' "$results" && [ "$inputs_missed" = 0 ] && [ "$diff_missed" = 0 ] && [ "$merge_missed" = 0 ] &&
  [ "$records_missed" = 0 ]
