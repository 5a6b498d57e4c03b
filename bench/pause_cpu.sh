#!/usr/bin/env bash
# The game's CPU in a window while it is paused, beside the same while the
# title stands still: the game runs on an X server of its own (Xvfb), the
# Pause key comes from xdotool, and the CPU is the process's user and system
# time over 10 s (SECONDS_MEASURED) from /proc/PID, as a percentage of one core.
# With PAD=1 a virtual gamepad is attached, as a plugged-in one would be.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${BUILD:-build}/bin")
seconds=${SECONDS_MEASURED:-10}
command -v xdotool >/dev/null || { echo "pause_cpu.sh: needs xdotool (tools/deps.sh ci)" >&2; exit 1; }
. bench/xvfb.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/pause-cpu.XXXXXX")
game_pid=""
finish() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap finish EXIT
start_xvfb 1280x1024x24
cp "$bin"/SLD*.DAT "$work/"
cd "$work"

: > pad.txt
pad=()
[ "${PAD:-0}" = 1 ] && pad=(ZINDREL_TEST_GAMEPAD=pad.txt)
env "${pad[@]}" SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} ZINDREL_VIDEO=window "$bin/game" 2>game.err &
game_pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Zindrel$' | head -n1)
xdotool windowfocus --sync "$window"

# Nanoseconds on a CPU, all threads together (the scheduler's own count);
# from the clock ticks of /proc/PID/stat where the kernel keeps no schedstat.
cpu_ns() {
  if [ -r "/proc/$game_pid/schedstat" ]; then
    cat /proc/"$game_pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
  else
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f\n", ($14 + $15) * 1e9 / hz }' "/proc/$game_pid/stat"
  fi
}
# Percent of one core over the measured span.
cpu() {
  local before after start end
  before=$(cpu_ns); start=$EPOCHREALTIME
  sleep "$seconds"
  after=$(cpu_ns); end=$EPOCHREALTIME
  awk -v ns=$((after - before)) -v a="$start" -v b="$end" \
    'BEGIN { printf "%.3f %% of a core (%.1f ms in %.1f s)\n", 100 * ns / 1e9 / (b - a), ns / 1e6, b - a }'
}

sleep 12  # the start-up screen and the title's fade-in
echo "title standing still: $(cpu)"
xdotool key Pause
sleep 1
echo "paused:               $(cpu)"
xdotool getwindowname "$window"
