#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. The window's present needs a
# display; without one it runs under Xvfb when that is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD:-build}/bin
echo "== drawing (PutSprite)"
"$bin/bench_lib"
echo "== the window's picture (render and present)"
present_json=$(mktemp)
trap 'rm -f "$present_json"' EXIT
present=("$bin/bench_present" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
         --benchmark_out="$present_json" --benchmark_out_format=json)
if [ -n "${DISPLAY:-}" ]; then
  "${present[@]}"
elif command -v Xvfb >/dev/null 2>&1; then
  (. bench/xvfb.sh && trap stop_xvfb EXIT && start_xvfb 1280x1024x24 && "${present[@]}")
else
  "${present[@]}"
fi
# A changed frame beside each direct copy, in wall time (medians of five):
# the X server's share of the work is done while the program waits for it.
python3 - "$present_json" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median" and b.get("time_unit") == "ms"}
anchors = {n: runs[n] for n in ("BM_DirectCopy", "BM_DirectCopyToSurface") if n in runs}
if not anchors:
    print("present: no window, no figures")
    sys.exit(0)
named = {"BM_DirectCopy": "through SDL's renderer", "BM_DirectCopyToSurface": "into the window's pixels"}
for name, what in (("BM_PresentGraphics", "graphics, one byte changed"),
                   ("BM_PresentGraphicsWhole", "graphics, every row changed"),
                   ("BM_PresentText", "text, one cell changed")):
    if name not in runs:
        continue
    beside = ", ".join(f"{runs[name] / t:.2f} of a copy {named[a]} ({t:.3f} ms)" for a, t in anchors.items())
    print(f"present, {what:28} {runs[name]:.3f} ms: {beside} (goal: at most 1.0)")
PY
echo "== the headless machine: the three-level playthrough"
bench/headless.sh
echo "== the capture: the playthrough to a lossless video; a window capturing"
bench/capture.sh "${BUILD:-build}"
echo "== BYTEWEAVE beside xxd -i and cat; its memory on 1 GiB"
bench/byteweave.sh
echo "== PIXCARVE beside ImageMagick and an empty process"
bench/pixcarve.sh
if command -v Xvfb >/dev/null; then
  echo "== the game in a window: first frame and CPU"
  bench/window_cpu.sh "${BUILD:-build}"
  bench/pause_cpu.sh
  echo "== rewind in the window after 1 and 10 minutes of play"
  bench/rewind.sh
fi
if [ -f "${BUILD:-build}/web/zindrel.wasm" ] && [ -d tests/web/node_modules ]; then
  echo "== the browser version beside the window (make web first)"
  node bench/web_bench.mjs "${BUILD:-build}"
fi
