#!/usr/bin/env bash
# Makes sure the Debian packages a target needs are installed.
# As root (or with password-less sudo) it installs what is missing; otherwise it
# prints the one apt-get line to run and fails.
set -eu
what=${1:-build}
# Building and playing need these; the tests and benchmarks add the rest.
pkgs="cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev console-data
      libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
testing="libgtest-dev libgmock-dev libbenchmark-dev nasm xxd time imagemagick strace ffmpeg"
packaging="desktop-file-utils appstream man-db groff-base lintian dpkg-dev"
case "$what" in
  build|play) ;;
  test) pkgs="$pkgs $testing $packaging" ;;
  deb) pkgs="$pkgs dpkg-dev" ;;
  web) pkgs="emscripten node-acorn nodejs" ;;
  ci) pkgs="$pkgs $testing $packaging clang libclang-rt-dev xvfb xdotool emscripten node-acorn nodejs chromium" ;;
  *) echo "deps.sh: unknown target '$what'" >&2; exit 2 ;;
esac
missing=()
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo="sudo -n"
else
  echo "Zindrel needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || {
  $sudo apt-get update >/dev/null
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
}
