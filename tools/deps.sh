#!/usr/bin/env bash
# Makes sure what a target needs is there: tools deps.sh build|play|test|deb|web|ci.
# Everything is looked for itself (a command, a pkg-config module, a file),
# so that any distribution that has it goes on without a word. What is
# missing is installed with apt-get where that can be done (as root, or with
# password-less sudo); otherwise the packages are named for Debian/Ubuntu,
# Fedora and Arch, and the script fails.
set -eu
what=${1:-build}

# One need a line: how to find it, then its package on Debian/Ubuntu,
# Fedora and Arch ("-" where that distribution has none to offer).
#   cmd:NAME[/NAME]   a command on PATH (any of the names)
#   pc:MODULE         a pkg-config module
#   file:GLOB         a file
build_needs='
cmd:cmake                          cmake             cmake                  cmake
cmd:c++/g++/clang++                g++               gcc-c++                gcc
cmd:make                           make              make                   make
cmd:pkg-config/pkgconf             pkg-config        pkgconf-pkg-config     pkgconf
pc:sdl2                            libsdl2-dev       SDL2-devel             sdl2
pc:libpng                          libpng-dev        libpng-devel           libpng
pc:zlib                            zlib1g-dev        zlib-devel             zlib
pc:libavformat                     libavformat-dev   libavformat-free-devel ffmpeg
pc:libavcodec                      libavcodec-dev    libavcodec-free-devel  ffmpeg
pc:libswscale                      libswscale-dev    libswscale-free-devel  ffmpeg
pc:libavutil                       libavutil-dev     libavutil-free-devel   ffmpeg
file:/usr/share/consolefonts/cp866-8x16.psf*.gz,/usr/lib/kbd/consolefonts/cp866-8x16.psf*.gz,/usr/share/kbd/consolefonts/cp866-8x16.psf*.gz console-data kbd-misc kbd
'
test_needs='
pc:gtest                           libgtest-dev      gtest-devel            gtest
pc:gmock                           libgmock-dev      gmock-devel            gtest
pc:benchmark                       libbenchmark-dev  google-benchmark-devel benchmark
cmd:nasm                           nasm              nasm                   nasm
cmd:xxd                            xxd               vim-common             vim
file:/usr/bin/time                 time              time                   time
cmd:convert/magick                 imagemagick       ImageMagick            imagemagick
cmd:strace                         strace            strace                 strace
cmd:ffmpeg                         ffmpeg            ffmpeg-free            ffmpeg
cmd:desktop-file-validate          desktop-file-utils desktop-file-utils    desktop-file-utils
cmd:appstreamcli                   appstream         appstream              appstream
cmd:man                            man-db            man-db                 man-db
cmd:groff                          groff-base        groff-base             groff
'
# The Debian package's own checks, where Debian's tools are.
deb_needs='
cmd:dpkg-shlibdeps                 dpkg-dev          -                      -
'
lint_needs='
cmd:lintian                        lintian           -                      -
'
web_needs='
cmd:emcc                           emscripten        emscripten             emscripten
cmd:node                           nodejs            nodejs                 nodejs
file:/usr/share/nodejs/acorn/package.json node-acorn -                      -
'
ci_needs='
cmd:clang++                        clang             clang                  clang
file:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-dev compiler-rt compiler-rt
cmd:Xvfb                           xvfb              xorg-x11-server-Xvfb   xorg-server-xvfb
cmd:xdotool                        xdotool           xdotool                xdotool
cmd:chromium/chromium-browser      chromium          chromium               chromium
'
case "$what" in
  build|play) needs=$build_needs ;;
  test) needs="$build_needs $test_needs"
        if command -v dpkg-deb >/dev/null 2>&1; then needs="$needs $deb_needs $lint_needs"; fi ;;
  deb) needs="$build_needs $deb_needs" ;;
  web) needs=$web_needs ;;
  ci) needs="$build_needs $test_needs $deb_needs $lint_needs $web_needs $ci_needs" ;;
  *) echo "deps.sh: unknown target '$what'" >&2; exit 2 ;;
esac

found() {  # found HOW: whether this machine has it
  local how=$1
  case "$how" in
    cmd:*) local name; IFS=/ read -ra names <<< "${how#cmd:}"
           for name in "${names[@]}"; do command -v "$name" >/dev/null 2>&1 && return 0; done
           return 1 ;;
    pc:*) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "${how#pc:}" ;;
    file:*) local glob file; IFS=, read -ra globs <<< "${how#file:}"
            for glob in "${globs[@]}"; do
              for file in $glob; do [ -e "$file" ] && return 0; done
            done
            return 1 ;;
  esac
}

debian=() fedora=() arch=()
add() {  # add LIST PACKAGE: once each, "-" left out
  local -n list=$1
  [ "$2" = - ] && return 0
  local p
  for p in "${list[@]}"; do [ "$p" = "$2" ] && return 0; done
  list+=("$2")
}
while read -r how deb fed arc; do
  [ -n "$how" ] || continue
  found "$how" && continue
  add debian "$deb"; add fedora "$fed"; add arch "$arc"
done <<< "$needs"
[ ${#debian[@]} -eq 0 ] && [ ${#fedora[@]} -eq 0 ] && exit 0

# Debian and Ubuntu: installed here where that may be done.
sudo=none
if command -v apt-get >/dev/null 2>&1 && [ ${#debian[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo="sudo -n"
  fi
fi
if [ "$sudo" != none ]; then
  echo "Installing ${debian[*]} ..." >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y --no-install-recommends "${debian[@]}" >/dev/null || {
    $sudo apt-get update >/dev/null
    $sudo apt-get install -y --no-install-recommends "${debian[@]}" >/dev/null
  }
  exit 0
fi
{
  echo "Zindrel needs packages this system lacks; install them with the line for yours:"
  [ ${#debian[@]} -gt 0 ] && echo "  Debian, Ubuntu: sudo apt-get install -y ${debian[*]}"
  [ ${#fedora[@]} -gt 0 ] && echo "  Fedora:         sudo dnf install -y ${fedora[*]}"
  [ ${#arch[@]} -gt 0 ] && echo "  Arch:           sudo pacman -S --needed ${arch[*]}"
} >&2
exit 1
