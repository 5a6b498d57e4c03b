#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. The window's present needs a
# display; without one it runs under Xvfb when that is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD:-build}/bin
echo "== drawing (PutSprite)"
"$bin/bench_lib"
echo "== the window's picture (render and present)"
if [ -n "${DISPLAY:-}" ]; then
  "$bin/bench_present"
elif command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/bench_present"
else
  "$bin/bench_present"
fi
echo "== the headless machine: the three-level playthrough"
bench/headless.sh
echo "== BYTEWEAVE beside xxd -i and cat; its memory on 1 GiB"
bench/byteweave.sh
echo "== PIXCARVE beside ImageMagick and an empty process"
bench/pixcarve.sh
if command -v Xvfb >/dev/null; then
  echo "== the game in a window: first frame and CPU"
  bench/window_cpu.sh "${BUILD:-build}"
  bench/pause_cpu.sh
fi
if [ -f "${BUILD:-build}/web/zindrel.wasm" ] && [ -d tests/web/node_modules ]; then
  echo "== the browser version beside the window (make web first)"
  node bench/web_bench.mjs "${BUILD:-build}"
fi
