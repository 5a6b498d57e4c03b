#!/usr/bin/env bash
# How long a rewind takes in the window after 1 min and after 10 min of
# play: the time from Ctrl+R (sent by xdotool, its own start included) to
# the rewound run's first picture, the median of five. The play is the
# suite's level-1 route, then standing in level 2, given as a run kept to
# continue (--continue catches up to it at once). Goal: 50 ms or less after
# 10 min.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD:-build}" && pwd)
command -v xdotool >/dev/null || { echo "rewind.sh: needs xdotool (tools/deps.sh ci)" >&2; exit 1; }
. bench/xvfb.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/rewind.XXXXXX")
finish() {
  stop_xvfb
  rm -rf "$work"
}
trap finish EXIT
TEST_TMPDIR="$work/" "$build/bin/program_tests" --gtest_filter='Playthrough.*' --gtest_brief=1 >/dev/null
start_xvfb 1280x1024x24
cp "$build"/bin/SLD*.DAT "$work/"
python3 - "$build/bin/game" "$work" <<'PY'
import os, statistics, subprocess, sys, time
game, work = sys.argv[1], sys.argv[2]
# The playthrough's keys up to the end of level 1's route.
keys = []
for line in open(os.path.join(work, "game_playthrough", "run.script")):
    words = line.split()
    if len(words) >= 3 and words[1] in ("press", "release"):
        keys.append((float(words[0]), " ".join(words[1:])))
keys = [(t, what) for t, what in keys if t < 110000]
state = os.path.join(work, "state")
os.makedirs(os.path.join(state, "zindrel"), exist_ok=True)
env = dict(os.environ, XDG_STATE_HOME=state, ZINDREL_VIDEO="window", SDL_AUDIODRIVER="dummy",
           ZINDREL_TRACE="run.trace")
trace = os.path.join(work, "run.trace")

def frame_moment(before=None, limit=60):
    """Waits for the trace's first picture, one earlier than `before` if given
    (the rewound run's, its trace begun again): the machine moment it names."""
    end = time.perf_counter() + limit
    while time.perf_counter() < end:
        try:
            with open(trace) as f:
                text = f.read()
        except FileNotFoundError:
            text = ""
        for line in text.splitlines():
            words = line.split()
            if len(words) == 2 and words[1] == "frame" and (before is None or float(words[0]) < before):
                return float(words[0])
        time.sleep(0.0005)
    raise SystemExit("rewind.sh: no picture came:\n" + "\n".join(text.splitlines()[-5:]))

for minutes in (1, 10):
    left = minutes * 60000
    with open(os.path.join(state, "zindrel", "continue.record"), "w") as f:
        f.write("0 start 2026-12-25 10:00:00 zindrel-1.0.0\n")
        for t, what in keys:
            if t < left:
                f.write(f"{t} {what}\n")
        f.write(f"{left} left\n")
    times = []
    for _ in range(5):
        with open(os.path.join(state, "zindrel", "continue.record")) as f:
            kept = f.read()
        if os.path.exists(trace):
            os.remove(trace)
        game_run = subprocess.Popen([game, "--continue"], cwd=work, env=env, stderr=subprocess.DEVNULL)
        shown = frame_moment()
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Zindrel"],
                                capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window])
        time.sleep(1)
        pressed = time.perf_counter()
        subprocess.run(["xdotool", "key", "ctrl+r"])
        frame_moment(shown)
        times.append((time.perf_counter() - pressed) * 1000)
        game_run.terminate()
        game_run.wait()
        with open(os.path.join(state, "zindrel", "continue.record"), "w") as f:
            f.write(kept)
    print(f"rewind after {minutes:2} min of play: {statistics.median(times):.1f} ms from the key to the picture "
          f"(of five: {min(times):.1f} to {max(times):.1f}; goal 50 ms after 10 min)")
PY
