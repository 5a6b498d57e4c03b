#!/usr/bin/env bash
# BYTEWEAVE's whole-process time on a 16 MiB random file, /C and /A, beside
# `xxd -i` on the same file in the same run (median of RUNS runs (15) each, taken
# in turn), then its peak memory converting a 1 GiB file.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${BUILD:-build}/bin")
runs=${RUNS:-15}
command -v xxd >/dev/null || { echo "byteweave.sh: needs xxd (tools/deps.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/byteweave-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((16 << 20)) /dev/urandom > R16.BIN

# Seconds one command takes, outputs removed before it so that every run
# creates its file afresh.
elapsed() {
  rm -f R16.C R16.ASM R16.XXD
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
calc() { awk "BEGIN { print $* }"; }
xxd_i() { xxd -i R16.BIN > R16.XXD; }
weave() { "$bin/BYTEWEAVE" R16.BIN "$1" > /dev/null; }

: > xxd.times; : > c.times; : > asm.times
for _ in $(seq "$runs"); do
  elapsed xxd_i >> xxd.times
  elapsed weave /C >> c.times
  elapsed weave /A >> asm.times
done
t_xxd=$(median < xxd.times)
t_c=$(median < c.times)
t_asm=$(median < asm.times)
mib_per_s() { calc "16 / $1"; }
printf '16 MiB random input, median of %d runs (whole process, output file created):\n' "$runs"
printf '  %-16s %8.1f ms  %8.1f MiB/s\n' "xxd -i" "$(calc "$t_xxd * 1000")" "$(mib_per_s "$t_xxd")"
for option in /C /A; do
  t=$([ $option = /C ] && echo "$t_c" || echo "$t_asm")
  printf '  %-16s %8.1f ms  %8.1f MiB/s  %6.1f x xxd -i\n' "BYTEWEAVE $option" \
    "$(calc "$t * 1000")" "$(mib_per_s "$t")" "$(calc "$t_xxd / $t")"
done

# The physical limit: cat writing the very bytes BYTEWEAVE writes, to a new
# file of the same disk. Goal: BYTEWEAVE within 5 % of it.
"$bin/BYTEWEAVE" R16.BIN /C > /dev/null && mv R16.C SAME.C
"$bin/BYTEWEAVE" R16.BIN /A > /dev/null && mv R16.ASM SAME.ASM
copy() { rm -f COPY.OUT; cat "$1" > COPY.OUT; }
: > cat_c.times; : > cat_asm.times; : > c2.times; : > asm2.times
for _ in $(seq "$runs"); do
  elapsed copy SAME.C >> cat_c.times
  elapsed weave /C >> c2.times
  elapsed copy SAME.ASM >> cat_asm.times
  elapsed weave /A >> asm2.times
done
for option in /C /A; do
  if [ $option = /C ]; then t=$(median < c2.times); t_cat=$(median < cat_c.times); size=$(stat -c %s SAME.C)
  else t=$(median < asm2.times); t_cat=$(median < cat_asm.times); size=$(stat -c %s SAME.ASM); fi
  printf '  %-16s %8.1f ms  beside cat of its %d-byte text %8.1f ms: %.3f of it (goal: at most 1.05)\n' \
    "BYTEWEAVE $option" "$(calc "$t * 1000")" "$size" "$(calc "$t_cat * 1000")" "$(calc "$t / $t_cat")"
done

# Memory does not depend on the bytes, so a sparse file of zeros will do.
truncate -s 1G G1.BIN
for option in /C /A; do
  /usr/bin/time -v -o time.out "$bin/BYTEWEAVE" G1.BIN "$option" > /dev/null
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.out)
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' time.out)
  printf '1 GiB input, BYTEWEAVE %s: peak memory %s KiB (%.1f MiB), %s wall\n' \
    "$option" "$kib" "$(calc "$kib / 1024")" "$wall"
  rm -f G1.C G1.ASM
done
