#!/usr/bin/env bash
# Replays every whole-program run of the suite headless and keeps what it
# gives: traces, snaps (their pixels, as PPM: the PNG's own bytes may change
# with its encoding) and the speaker's sound. Run it before and after a
# change that must not change behaviour, then compare the two folders:
#   tools/golden.sh /tmp/before ... tools/golden.sh /tmp/after
#   diff -r /tmp/before /tmp/after && echo identical
set -euo pipefail
out=${1:?usage: tools/golden.sh OUT-DIR [BUILD-DIR]}
build=$(cd "${2:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out" && mkdir -p "$out"
command -v convert >/dev/null || { echo "needs ImageMagick's convert (tools/deps.sh ci)" >&2; exit 1; }
# A snap's pixels into FOLDER, as NAME.ppm.
pixels() { convert "$1" -depth 8 "ppm:$2/$(basename "$1" .png).ppm"; }

# The suite's game runs leave their folders (data files, script, snaps) here.
TEST_TMPDIR="$work/" "$build/bin/program_tests" --gtest_brief=1 >/dev/null
for dir in "$work"/game_*/; do
  name=$(basename "$dir")
  # A run that ends only by a signal sent from outside has nothing to replay.
  [ -f "$dir/run.script" ] || continue
  case $name in game_sig*) continue ;; esac
  (cd "$dir" && rm -f ./*.png &&
   ZINDREL_VIDEO=headless ZINDREL_SCRIPT=run.script ZINDREL_TRACE=golden.trace ZINDREL_WAV=golden.wav \
     "$build/bin/game" >/dev/null 2>&1 || true)
  mkdir -p "$out/$name"
  cp "$dir"/golden.trace "$dir"/golden.wav "$out/$name/"
  for png in "$dir"/*.png; do [ -e "$png" ] && pixels "$png" "$out/$name"; done
done

# The machine's probes and the display library's demonstration.
printf '100 press a\n150 release a\n200 press left\n' > "$work/sound.script"
(cd "$work" && ZINDREL_VIDEO=headless ZINDREL_SCRIPT=sound.script ZINDREL_TRACE="$out/sound_probe.trace" \
   ZINDREL_WAV="$out/sound_probe.wav" "$build/bin/sound_probe" >/dev/null 2>&1 || true)
printf '100 snap trace_probe.png\n250.25 quit\n' > "$work/trace.script"
(cd "$work" && ZINDREL_VIDEO=headless ZINDREL_SCRIPT=trace.script ZINDREL_TRACE="$out/trace_probe.trace" \
   "$build/bin/trace_probe" >/dev/null 2>&1 || true)
printf '2000 snap demo1.png\n9000 snap demo2.png\n20000 press esc\n' > "$work/demo.script"
(cd "$work" && ZINDREL_VIDEO=headless ZINDREL_SCRIPT=demo.script ZINDREL_TRACE="$out/demo.trace" \
   ZINDREL_WAV="$out/demo.wav" "$build/bin/demo" >/dev/null 2>&1 || true)
for png in trace_probe demo1 demo2; do pixels "$work/$png.png" "$out"; done
(cd "$out" && find . -type f | sort | xargs sha256sum) > "$work/sums"
mv "$work/sums" "$out/SHA256SUMS"
echo "$(grep -c . "$out/SHA256SUMS") files in $out"
