#!/usr/bin/env bash
# The game in a 960 x 720 window on a private Xvfb: launch to the first frame,
# and the CPU of the game and the X server together on the start-up text
# screen, while the player walks, and while he stands still (and, paused).
# A script drives it in real time, as a player would.
#   bench/window_cpu.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-${BUILD:-build}}" && pwd)
. bench/xvfb.sh
work=$(mktemp -d)
game=""
trap '[ -z "$game" ] || kill "$game" 2>/dev/null; stop_xvfb; rm -rf "$work"' EXIT
start_xvfb 1280x1024x24
# Title at 8 s, credits at 16 s, level 1 from about 24 s; walking left and
# right from 26 s to 32 s; standing still after.
{
  echo "8000 press enter"; echo "8050 release enter"
  echo "16000 press enter"; echo "16050 release enter"
  for t in 26000 28000 30000; do
    echo "$t press left"; echo "$((t + 1000)) release left"
    echo "$((t + 1000)) press right"; echo "$((t + 2000)) release right"
  done
  echo "60000 quit"
} > "$work/run.script"
cp "$build"/bin/SLD*.DAT "$work/"
cd "$work"
start=$(date +%s%N)
ZINDREL_SCRIPT=run.script ZINDREL_TRACE=run.trace "$build/bin/game" >/dev/null 2>&1 &
game=$!
# The first frame: the trace's first "frame" line (written when the window
# first shows the picture).
first=""
while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 2000 ]; do
  if grep -q ' frame$' run.trace 2>/dev/null; then first=$(( ($(date +%s%N) - start) / 1000000 )); break; fi
  sleep 0.001
done
# CPU time of the game's threads and the X server's, in microseconds, from
# the scheduler's own count (nanoseconds, where /proc/PID/stat counts whole
# clock ticks of 10 ms).
cpu_us() { cat "/proc/$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s / 1000 }'; }
ticks() { echo $(( $(cpu_us "$game") + $(cpu_us "$xvfb_pid") )); }
share() {  # CPU % of one core between two readings over SECONDS
  echo "scale=2; ($2 - $1) / 10000 / $3" | bc
}
at() { while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt "$1" ]; do sleep 0.01; done; }
at 300; a=$(ticks); at 3300; b=$(ticks)
at 26300; c=$(ticks); at 31700; d=$(ticks)
at 34000; e=$(ticks); at 44000; f=$(ticks)
printf 'launch to the first frame   %6s ms   (goal: at most 150)\n' "${first:-n/a}"
printf 'start-up text screen         %5s %%   of a core, game and X server (goal: at most 5)\n' "$(share "$a" "$b" 3)"
printf 'walking                      %5s %%   (goal: at most 5)\n' "$(share "$c" "$d" 5.4)"
printf 'standing still               %5s %%   (goal: at most 1)\n' "$(share "$e" "$f" 10)"
