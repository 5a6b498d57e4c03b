#!/usr/bin/env bash
# Setting up, for everyone. tools/deps.sh on made-up systems: a PATH of
# stand-in commands and a pkg-config that knows the modules it is told of.
# A system that has everything hears nothing; one that lacks something, and
# cannot install, is told the packages for Debian/Ubuntu, Fedora and Arch.
# And make serve on a port another server holds says so in one line.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/tools/deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
all_modules="sdl2 libpng zlib libavformat libavcodec libswscale libavutil"

# run NAME COMMANDS MODULES STATUS EXPECTED...: deps.sh build on a PATH of
# those commands only (each says 1000, which is id -u's answer for a user);
# its status, and each EXPECTED a line it says (none: silence).
run() {
  local name=$1 commands=$2 modules=$3 status=$4
  shift 4
  local bin=$work/$name
  mkdir -p "$bin"
  for c in $commands; do printf '#!/bin/sh\necho 1000\n' > "$bin/$c"; chmod +x "$bin/$c"; done
  printf '#!/bin/sh\ncase " $MODULES " in *" $2 "*) exit 0 ;; esac\nexit 1\n' > "$bin/pkg-config"
  chmod +x "$bin/pkg-config"
  local said got
  said=$(MODULES=$modules PATH=$bin /bin/bash "$deps" build 2>&1)
  got=$?
  local ok=1
  [ "$got" -eq "$status" ] || ok=0
  if [ $# -eq 0 ]; then
    [ -z "$said" ] || ok=0
  else
    for line in "$@"; do grep -qxF -- "$line" <<< "$said" || ok=0; done
  fi
  if [ $ok -eq 1 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: status $got, said:"
    sed 's/^/     /' <<< "$said"
    failures=$((failures + 1))
  fi
}

run everything "cmake g++ make" "$all_modules" 0
run another-compiler "cmake clang++ make" "$all_modules" 0
run no-sdl "cmake g++ make" "libpng zlib libavformat libavcodec libswscale libavutil" 1 \
  "  Debian, Ubuntu: sudo apt-get install -y libsdl2-dev" \
  "  Fedora:         sudo dnf install -y SDL2-devel" \
  "  Arch:           sudo pacman -S --needed sdl2"
run no-cmake-no-ffmpeg "g++ make" "sdl2 libpng zlib" 1 \
  "  Debian, Ubuntu: sudo apt-get install -y cmake libavformat-dev libavcodec-dev libswscale-dev libavutil-dev" \
  "  Fedora:         sudo dnf install -y cmake libavformat-free-devel libavcodec-free-devel libswscale-free-devel libavutil-free-devel" \
  "  Arch:           sudo pacman -S --needed cmake ffmpeg"
# apt-get there, but neither root nor sudo: told, not installed.
run apt-but-no-rights "cmake g++ make apt-get id" "libpng zlib libavformat libavcodec libswscale libavutil" 1 \
  "  Debian, Ubuntu: sudo apt-get install -y libsdl2-dev"

# A port held by a server of the test's own; web taken as made.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
print(s.getsockname()[1], flush=True); time.sleep(60)' > "$work/port" &
holder=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
said=$(make -s -C "$root" -o web serve PORT="$port" BUILD="$work/build" 2>&1)
status=$?
kill "$holder"
if [ "$status" -ne 0 ] && [ "$(wc -l <<< "$said")" -eq 1 ] && grep -q "port $port is in use" <<< "$said" &&
   grep -q "PORT=" <<< "$said"; then
  echo "ok   make serve on a busy port"
else
  echo "FAIL make serve on a busy port: status $status, said:"
  sed 's/^/     /' <<< "$said"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
[ "$failures" -eq 0 ]
