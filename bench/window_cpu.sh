#!/usr/bin/env bash
# The game in a 960 x 720 window on a private Xvfb: launch to the first frame,
# and the CPU of the game and the X server together on the start-up text
# screen, on the still title, while the player walks, and while he stands
# still; beside a plain SDL program presenting a still picture at 70 Hz in a
# window of the same size (bench_static_window), measured the same way.
# A script drives the game in real time, as a player would; it has a sound
# device (SDL's dummy one unless SDL_AUDIODRIVER names another), as a player's
# machine would.
#   bench/window_cpu.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-${BUILD:-build}}" && pwd)
. bench/xvfb.sh
work=$(mktemp -d)
game=""
trap '[ -z "$game" ] || kill "$game" 2>/dev/null; stop_xvfb; rm -rf "$work"' EXIT
start_xvfb 1280x1024x24
# CPU time of a process's threads and the X server's, in microseconds, from
# the scheduler's own count (nanoseconds, where /proc/PID/stat counts whole
# clock ticks of 10 ms).
cpu_us() { cat "/proc/$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s / 1000 }'; }
ticks() { echo $(( $(cpu_us "$game") + $(cpu_us "$xvfb_pid") )); }
share() {  # CPU % of one core between two readings over SECONDS
  echo "scale=2; ($2 - $1) / 10000 / $3" | bc
}
at() { while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt "$1" ]; do sleep 0.01; done; }

# The anchor: 5 s once its window is up.
start=$(date +%s%N)
"$build/bin/bench_static_window" 7 &
game=$!
at 1000; a=$(ticks); at 6000; b=$(ticks)
wait "$game"
game=""
anchor=$(share "$a" "$b" 5)

# The start-up text screen until about 3.5 s, the title standing still from
# about 7.5 s; credits at 16 s, level 1 from about 32 s; walking left and
# right from 34 s to 40 s; standing still after.
walk_script 68000 > "$work/run.script"
cp "$build"/bin/SLD*.DAT "$work/"
cd "$work"
start=$(date +%s%N)
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} ZINDREL_SCRIPT=run.script ZINDREL_TRACE=run.trace \
  "$build/bin/game" >/dev/null 2>&1 &
game=$!
# The first frame: the trace's first "frame" line (written when the window
# first shows the picture).
first=""
while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 2000 ]; do
  if grep -q ' frame$' run.trace 2>/dev/null; then first=$(( ($(date +%s%N) - start) / 1000000 )); break; fi
  sleep 0.001
done
at 300; a=$(ticks); at 3300; b=$(ticks)
at 8500; c=$(ticks); at 15500; d=$(ticks)
at 34300; e=$(ticks); at 39700; f=$(ticks)
at 42000; g=$(ticks); at 52000; h=$(ticks)
walking=$(share "$e" "$f" 5.4)
printf 'launch to the first frame   %6s ms   (goal: at most 150)\n' "${first:-n/a}"
printf 'start-up text screen         %5s %%   of a core, game and X server (goal: at most 5)\n' "$(share "$a" "$b" 3)"
printf 'title standing still         %5s %%   (goal: at most 0.5)\n' "$(share "$c" "$d" 7)"
printf 'walking                      %5s %%   %s of a still picture presented at 70 Hz (%s %%) (goal: at most 1.0)\n' \
  "$walking" "$(echo "scale=2; $walking / $anchor" | bc)" "$anchor"
printf 'standing still               %5s %%   (goal: at most 1)\n' "$(share "$g" "$h" 10)"
