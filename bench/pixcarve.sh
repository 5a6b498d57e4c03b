#!/usr/bin/env bash
# Whole-process time of PIXCARVE, headless, on a 320 x 200 picture, beside
# an empty process (/bin/true, its anchor: goal at most 0.5 ms more) and
# ImageMagick's `convert PIC.bmp gray:PIC.raw` on the same file, in one run;
# PIXCARVE without a file (its start and the usage text alone) shows what
# of it is the start. Medians: under hyperfine, warm-ups and then ROUNDS
# rounds that take the commands in turn; else a loop that takes them in
# turn. Then the minor page faults of each, beside the empty process's.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${BUILD:-build}/bin" && pwd)
runs=${RUNS:-200}
rounds=${ROUNDS:-5}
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
names=(PIXCARVE usage convert empty)
commands=("$bin/PIXCARVE PIC.bmp" "$bin/PIXCARVE" "${convert[*]} PIC.bmp gray:PIC.raw" /bin/true)
# Each run writes fresh files, as a first conversion does: overwriting
# would time the file system's truncation instead.
prepare="rm -f PIC.SPR PIC.PAL PIC.raw"

if command -v hyperfine >/dev/null; then
  args=()
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
  for round in $(seq "$rounds"); do
    # Its warnings of outliers are for a quiet machine; its errors are shown.
    hyperfine -N --warmup 10 --runs "$(( (runs + rounds - 1) / rounds ))" --prepare "$prepare" "${args[@]}" \
      --export-json "round.$round.json" >/dev/null 2>hyperfine.err || { cat hyperfine.err >&2; exit 1; }
  done
else
  for _ in $(seq "$runs"); do
    for i in "${!names[@]}"; do
      $prepare
      start=$(date +%s%N); ${commands[$i]} >/dev/null 2>&1; end=$(date +%s%N)
      echo "${names[$i]} $((end - start))" >> loop.times
    done
  done
fi
read -r ours start theirs empty <<<"$(python3 - "${names[@]}" <<'PY'
import glob, statistics, sys, json
times = {name: [] for name in sys.argv[1:]}
for path in glob.glob("round.*.json"):
    for result in json.load(open(path))["results"]:
        times[result["command"]].extend(result["times"])
if not glob.glob("round.*.json"):
    for line in open("loop.times"):
        name, nanoseconds = line.split()
        times[name].append(int(nanoseconds) / 1e9)
print(*(statistics.median(times[name]) for name in sys.argv[1:]))
PY
)"
faults() { $prepare; /usr/bin/time -f %R -o faults.out "$@" > /dev/null 2>&1; cat faults.out; }
awk -v a="$ours" -v s="$start" -v b="$theirs" -v e="$empty" -v n="$runs" \
    -v fa="$(faults "$bin/PIXCARVE" PIC.bmp)" -v fe="$(faults /bin/true)" 'BEGIN {
  printf "PIXCARVE PIC.bmp (headless)          %8.2f ms  (median of %d runs)\n", a * 1000, n
  printf "PIXCARVE alone (its start, the usage) %7.2f ms\n", s * 1000
  printf "convert PIC.bmp gray:PIC.raw         %8.2f ms\n", b * 1000
  printf "an empty process (/bin/true)         %8.2f ms\n", e * 1000
  printf "PIXCARVE takes %.3f of ImageMagick'"'"'s time (target: at most 0.2)\n", a / b
  printf "PIXCARVE takes %.2f ms more than an empty process (goal: at most 0.5), %.2f ms of it its start\n", (a - e) * 1000, (s - e) * 1000
  printf "minor page faults: PIXCARVE %d, an empty process %d\n", fa, fe
}'
