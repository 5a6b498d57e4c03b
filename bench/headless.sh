#!/usr/bin/env bash
# The headless machine's speed: the suite's playthrough of all three levels
# (start-up, title, credits, the routes, their snaps) played by script, as
# machine time over wall time, the median of 15 runs. Goal: 10,000 times real
# time or more. Where valgrind is installed, also the same run's instructions
# under callgrind, the snaps' thread with them. Goal: 250 M or fewer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TEST_TMPDIR="$work/" "$build/bin/program_tests" --gtest_filter='Playthrough.*' --gtest_brief=1 >/dev/null
cd "$work/game_playthrough"
ZINDREL_VIDEO=headless ZINDREL_SCRIPT=run.script ZINDREL_TRACE=run.trace "$build/bin/game"
python3 - "$build/bin/game" <<'PY'
import os, statistics, subprocess, sys, time
env = dict(os.environ, ZINDREL_VIDEO="headless", ZINDREL_SCRIPT="run.script")
machine = float(open("run.trace").read().split("\n")[-2].split()[0]) / 1000
walls = []
for _ in range(15):
    start = time.perf_counter()
    subprocess.run([sys.argv[1]], env=env, check=True)
    walls.append(time.perf_counter() - start)
empty = []
for _ in range(15):
    start = time.perf_counter()
    subprocess.run(["/bin/true"], check=True)
    empty.append(time.perf_counter() - start)
wall = statistics.median(walls)
print(f"playthrough: {machine:.1f} s of machine time in {wall * 1000:.1f} ms "
      f"(an empty process: {statistics.median(empty) * 1000:.1f} ms): "
      f"{machine / wall:,.0f} times real time (goal 10,000)")
PY
if command -v valgrind >/dev/null 2>&1; then
  ZINDREL_VIDEO=headless ZINDREL_SCRIPT=run.script valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file="$work/callgrind.log" "$build/bin/game"
  instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log")
  awk -v n="$instructions" 'BEGIN { printf "playthrough: %.1f M instructions under callgrind, the snaps with them (goal 250 M or fewer)\n", n / 1e6 }'
fi
