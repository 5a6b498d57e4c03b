#!/usr/bin/env bash
# Whole-process time of PIXCARVE, headless, on a 320 x 200 picture, next to
# ImageMagick's `convert PIC.bmp gray:PIC.raw` on the same file, in one run:
# the median of many runs of each (hyperfine when installed, else a loop).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${BUILD:-build}/bin" && pwd)
runs=${RUNS:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/pixcarve_fixtures" "$work"
cp "$work/screen.bmp" "$work/PIC.bmp"
cd "$work"

# ImageMagick's own program, not a wrapper script in front of it.
if command -v magick >/dev/null; then convert=(magick)
elif [ -e /usr/bin/convert ]; then convert=("$(readlink -f /usr/bin/convert)")
else convert=(convert)
fi
export ZINDREL_VIDEO=headless
pixcarve=("$bin/PIXCARVE" PIC.bmp)
magick=("${convert[@]}" PIC.bmp gray:PIC.raw)

if command -v hyperfine >/dev/null; then
  # Each run writes fresh files, as a first conversion does: overwriting
  # would time the file system's truncation instead.
  hyperfine -N --warmup 10 --runs "$runs" --export-json times.json --prepare "rm -f PIC.SPR PIC.PAL PIC.raw" \
    -n PIXCARVE "${pixcarve[*]}" -n "ImageMagick convert" "${magick[*]}" -n empty /bin/true >/dev/null
  medians=$(sed -n 's/.*"median": *\([0-9.e-]*\).*/\1/p' times.json)
else
  median() {  # of $runs runs of the command, in seconds
    for _ in $(seq "$runs"); do
      rm -f PIC.SPR PIC.PAL PIC.raw
      start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N)
      echo $((end - start))
    done | sort -n | awk '{a[NR] = $1} END {printf "%.9f\n", a[int((NR + 1) / 2)] / 1e9}'
  }
  medians=$(median "${pixcarve[@]}"; median "${magick[@]}"; median /bin/true)
fi
# The physical limit is a process that does nothing, started the same way.
read -r ours theirs empty <<<"$(echo $medians)"
awk -v a="$ours" -v b="$theirs" -v n="$runs" -v e="$empty" 'BEGIN {
  printf "PIXCARVE PIC.bmp (headless)          %8.2f ms  (median of %d runs)\n", a * 1000, n
  printf "convert PIC.bmp gray:PIC.raw         %8.2f ms\n", b * 1000
  printf "an empty process (/bin/true)         %8.2f ms\n", e * 1000
  printf "PIXCARVE takes %.3f of ImageMagick'"'"'s time (target: at most 0.2)\n", a / b
  printf "PIXCARVE takes %.2f ms more than an empty process (goal: at most 0.5)\n", (a - e) * 1000
}'
