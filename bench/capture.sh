#!/usr/bin/env bash
# The capture's speed: the suite's playthrough of all three levels rendered
# headless to a lossless .mkv, as machine time over wall time (the median of
# three runs; goal: 50 times real time or more), and the encoders' share of
# it beside the same run without a capture. Then, where Xvfb is, the CPU of
# the game and the X server while the player walks in a window that is
# capturing (no goal; bench/window_cpu.sh has the same walk without it).
#   bench/capture.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-${BUILD:-build}}" && pwd)
work=$(mktemp -d)
game=""
trap '[ -z "$game" ] || kill "$game" 2>/dev/null; [ -z "${xvfb_pid:-}" ] || stop_xvfb; rm -rf "$work"' EXIT
TEST_TMPDIR="$work/" "$build/bin/program_tests" --gtest_filter='Playthrough.*' --gtest_brief=1 >/dev/null
(cd "$work/game_playthrough" &&
 ZINDREL_VIDEO=headless ZINDREL_SCRIPT=run.script ZINDREL_TRACE=run.trace "$build/bin/game")
python3 - "$build/bin/game" "$work/game_playthrough" <<'PY'
import os, resource, statistics, subprocess, sys, time
game, folder = sys.argv[1:]
os.chdir(folder)
machine = float(open("run.trace").read().split("\n")[-2].split()[0]) / 1000
def run(capture):
    env = dict(os.environ, ZINDREL_VIDEO="headless", ZINDREL_SCRIPT="run.script")
    if capture:
        env["ZINDREL_CAPTURE"] = "run.mkv"
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([game], env=env, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return wall, cpu
plain = [run(False) for _ in range(3)]
captured = [run(True) for _ in range(3)]
wall = statistics.median(w for w, _ in captured)
cpu = statistics.median(c for _, c in captured)
plain_wall = statistics.median(w for w, _ in plain)
plain_cpu = statistics.median(c for _, c in plain)
size = os.path.getsize("run.mkv") / 2**20
pictures = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                           "stream=nb_read_packets", "-of", "csv=p=0", "run.mkv"],
                          capture_output=True, text=True).stdout.strip()
print(f"playthrough to .mkv: {machine:.1f} s of machine time in {wall:.2f} s: "
      f"{machine / wall:.1f} times real time (goal 50); {size:.0f} MiB, {pictures} pictures "
      f"of {round(machine * 25175000 / 359200)} frames")
print(f"  the encoders' share: {(wall - plain_wall) / wall * 100:.1f} % of the wall time (the run alone "
      f"takes {plain_wall * 1000:.0f} ms); {cpu - plain_cpu:.1f} CPU seconds on {os.cpu_count()} cores, "
      f"{(cpu - plain_cpu) / max(1, int(pictures or 1)) * 1000:.1f} ms a picture")
# Every picture is encoded whole (FFV1 has no frames made from others), so
# the goal comes down to the cores there are for it.
print(f"  50 times real time at that CPU a picture takes {(cpu - plain_cpu) / (machine / 50):.1f} cores "
      f"of the {os.cpu_count()}; the fastest of the three runs: {machine / min(w for w, _ in captured):.1f} times")
PY

command -v Xvfb >/dev/null || exit 0
. bench/xvfb.sh
start_xvfb 1280x1024x24
# As bench/window_cpu.sh walks: level 1 from about 32 s, left and right from
# 34 s to 40 s, the capture running from the start.
cpu_us() { cat "/proc/$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s / 1000 }'; }
ticks() { echo $(( $(cpu_us "$game") + $(cpu_us "$xvfb_pid") )); }
at() { while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt "$1" ]; do sleep 0.01; done; }
walk_script 41000 > "$work/walk.script"
cp "$build"/bin/SLD*.DAT "$work/"
cd "$work"
start=$(date +%s%N)
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} ZINDREL_SCRIPT=walk.script ZINDREL_CAPTURE=walk.mkv \
  "$build/bin/game" >/dev/null 2>&1 &
game=$!
at 34300; a=$(ticks); at 39700; b=$(ticks)
wait "$game"
game=""
printf 'walking in a window, capturing %5s %% of a core, game and X server (no goal)\n' \
  "$(echo "scale=2; ($b - $a) / 10000 / 5.4" | bc)"
