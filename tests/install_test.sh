#!/usr/bin/env bash
# The install and the package, as a user gets them:
#   tests/install_test.sh install BUILD   make install into a scratch prefix, and use it
#   tests/install_test.sh deb BUILD       make deb, and hold the package against the install
set -uo pipefail
mode=${1:?install or deb}
build=$(cd "${2:?BUILD}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    sed 's/^/     /' "$work/out"
    failures=$((failures + 1))
  fi
}
quiet() {  # the command succeeds and writes nothing to standard error
  "$@" 2>"$work/err" >/dev/null && [ ! -s "$work/err" ] || { cat "$work/err"; return 1; }
}
png_size() {  # WIDTHxHEIGHT of a PNG, from its header
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

prefix=$work/prefix
# cmake --install keeps its manifest in the build folder: a user's own
# install's manifest (for make uninstall) is put back afterwards.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$work/manifest.saved"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL cmake --install"; exit 1; }
if [ -f "$work/manifest.saved" ]; then cp "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
installed() {  # the installed files, relative to the prefix
  (cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
}

if [ "$mode" = install ]; then
  # make install and make uninstall into a folder that has a folder of its
  # own: it is left as it was, and the empty folders the install made go.
  [ -f "$manifest" ] && cp "$manifest" "$work/manifest.saved"
  [ -f "$build/install_folders.txt" ] && cp "$build/install_folders.txt" "$work/folders.saved"
  [ -f "$build/install_files.txt" ] && cp "$build/install_files.txt" "$work/files.saved"
  mkdir -p "$work/undo/share/keep"
  find "$work/undo" | sort > "$work/undo.before"
  "$(dirname "$0")/../tools/install.sh" install "$build" "$work/undo/usr/local" >/dev/null 2>&1 &&
    "$(dirname "$0")/../tools/install.sh" uninstall "$build" >/dev/null 2>&1
  check "make uninstall leaves the prefix as make install found it" \
    diff <(find "$work/undo" | sort) "$work/undo.before"
  # Staged (DESTDIR): the uninstall takes the staged files, not those of
  # the prefix itself (a packaged game there stays).
  # (A stage's name may hold what sed would take for its own.)
  stage="$work/st&a|ge"
  mkdir -p "$work/real/bin" "$stage"
  echo mine > "$work/real/bin/zindrel"
  find "$stage" | sort > "$work/stage.before"
  DESTDIR=$stage "$(dirname "$0")/../tools/install.sh" install "$build" "$work/real" >/dev/null 2>&1 &&
    "$(dirname "$0")/../tools/install.sh" uninstall "$build" > "$work/said" 2>&1
  check "a staged install's uninstall leaves the prefix's own files alone" grep -qx mine "$work/real/bin/zindrel"
  check "a staged install's uninstall removes the staged files" diff <(find "$stage" | sort) "$work/stage.before"
  check "make uninstall counts the files it removed" \
    bash -c "grep -q 'removed the $(cd "$prefix" && find . ! -type d | wc -l) files' '$work/said'"
  # A prefix that is a link to a folder, and an install that stops half way
  # (a file where its man folder would go): each undone whole.
  mkdir -p "$work/linked.real" "$work/half/share"
  ln -s "$work/linked.real" "$work/linked"
  echo mine > "$work/half/share/man"
  for at in linked half; do
    find "$work/$at/" | sort > "$work/$at.before"
    "$(dirname "$0")/../tools/install.sh" install "$build" "$work/$at" >/dev/null 2>&1
    echo $? > "$work/$at.status"
    "$(dirname "$0")/../tools/install.sh" uninstall "$build" >/dev/null 2>&1
    check "make uninstall undoes an install into $at" diff <(find "$work/$at/" | sort) "$work/$at.before"
  done
  check "the install that stopped half way said it failed" test "$(cat "$work/half.status")" != 0
  if [ -f "$work/manifest.saved" ]; then cp "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  if [ -f "$work/folders.saved" ]; then cp "$work/folders.saved" "$build/install_folders.txt"; fi
  if [ -f "$work/files.saved" ]; then cp "$work/files.saved" "$build/install_files.txt"; fi

  for file in bin/zindrel bin/PIXCARVE bin/BYTEWEAVE share/zindrel/SLD.DAT share/zindrel/SLD1.DAT \
              share/zindrel/SLD2.DAT share/applications/zindrel.desktop \
              share/metainfo/io.github.zindrel.Zindrel.metainfo.xml share/man/man6/zindrel.6.gz \
              share/man/man1/PIXCARVE.1.gz share/man/man1/BYTEWEAVE.1.gz \
              share/icons/hicolor/16x16/apps/zindrel.png share/icons/hicolor/48x48/apps/zindrel.png \
              share/icons/hicolor/256x256/apps/zindrel.png; do
    check "installed: $file" test -s "$prefix/$file"
  done
  check "icon 256x256 is 256 x 256" test "$(png_size "$prefix/share/icons/hicolor/256x256/apps/zindrel.png")" = 256x256
  check "the desktop entry is valid" desktop-file-validate "$prefix/share/applications/zindrel.desktop"
  check "the metainfo is valid" appstreamcli validate --no-net "$prefix/share/metainfo/io.github.zindrel.Zindrel.metainfo.xml"
  for page in man6/zindrel.6.gz man1/PIXCARVE.1.gz man1/BYTEWEAVE.1.gz; do
    check "man -l renders $page without warnings" \
      quiet env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/$page"
  done

  # The game from a folder of the user's, far from its pictures: snaps,
  # trace and recording land there, as the user named them.
  scratch=$work/somewhere
  mkdir -p "$scratch"
  printf '8000 snap title.png\n8001 quit\n' > "$scratch/run.script"
  (cd "$scratch" && ZINDREL_VIDEO=headless ZINDREL_SCRIPT=run.script ZINDREL_TRACE=run.trace \
     ZINDREL_RECORD=keys.script "$prefix/bin/zindrel" >/dev/null 2>"$work/game.err")
  check "zindrel runs its start-up from an unrelated folder, its pictures found" \
    bash -c "grep -q 'Loading SAPOG' '$scratch/run.trace' && ! grep -q 'not found' '$scratch/run.trace'"
  # A folder of one's own pictures, even an incomplete one, is never mixed
  # with those installed.
  mkdir -p "$work/some"
  cp "$prefix/share/zindrel/SLD1.DAT" "$work/some/"
  (cd "$work/some" && ZINDREL_VIDEO=headless ZINDREL_SCRIPT=../somewhere/run.script ZINDREL_TRACE=run.trace \
     "$prefix/bin/zindrel" >/dev/null 2>&1)
  check "an incomplete folder of pictures is not made up from those installed" \
    grep -q 'Error: SLD.DAT not found' "$work/some/run.trace"
  check "the title's snap lands in that folder" test "$(png_size "$scratch/title.png" 2>/dev/null)" = 320x200
  check "the title is on the screen at 8 s" grep -q 'mode 0x13' "$scratch/run.trace"
  check "the recording lands in that folder" test -f "$scratch/keys.script"
  check "nothing was said on standard error" test ! -s "$work/game.err"

  # The installed tools on a file of that folder.
  cp "$build/generated/pictures/title.bmp" "$scratch/PIC.BMP"
  (cd "$scratch" && ZINDREL_VIDEO=headless "$prefix/bin/PIXCARVE" PIC.BMP >/dev/null)
  check "the installed PIXCARVE writes PIC.SPR" test "$(stat -c %s "$scratch/PIC.SPR" 2>/dev/null)" = 64004
  (cd "$scratch" && "$prefix/bin/BYTEWEAVE" PIC.PAL /C >/dev/null)
  check "the installed BYTEWEAVE writes PIC.C" grep -q '^unsigned char data\[\] = { ' "$scratch/PIC.C"
else
  (cd "$build" && cpack -G DEB >/dev/null) || { echo "FAIL cpack"; exit 1; }
  deb=$(ls -t "$build"/zindrel_*.deb | head -1)
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sort > "$work/deb.list"
  installed > "$work/install.list"
  check "the package holds what make install puts in place" diff "$work/install.list" "$work/deb.list"
  depends=$(dpkg-deb -f "$deb" Depends)
  check "Depends names SDL2 ($depends)" grep -q 'libsdl2-2.0-0' <<< "$depends"
  check "Depends names libpng" grep -q 'libpng16-16' <<< "$depends"
  check "Depends names no build or test package" bash -c "! grep -Eq -- '-dev|gtest|benchmark' <<< '$depends'"
  # The newest C library symbol any program of the package takes.
  glibc=$(dpkg-deb -x "$deb" "$work/unpacked" && find "$work/unpacked" -type f -perm -u+x -exec objdump -T {} + 2>/dev/null |
          grep -oE 'GLIBC_[0-9]+\.[0-9]+' | sed 's/GLIBC_//' | sort -V | tail -1)
  libc=$(grep -oE 'libc6 \(>= [0-9.]+' <<< "$depends" | grep -oE '[0-9.]+$')
  check "Depends asks for the C library the programs take (libc6 $libc, GLIBC_$glibc)" \
    dpkg --compare-versions "${libc:-0}" ge "${glibc:-9}"
  # FFmpeg's libraries, which a capture opens by name: each one's package.
  opened=$(strings -a "$build/bin/game" | grep -Ex 'lib(avformat|avcodec|swscale|avutil)\.so\.[0-9]+' | sort -u)
  check "the game opens FFmpeg's four libraries by name" test "$(wc -l <<< "$opened")" -eq 4
  for so in $opened; do
    package=$(sed -E 's/^lib([a-z]+)\.so\.([0-9]+)$/lib\1\2/' <<< "$so")
    check "Depends names $package, for $so" grep -q "$package" <<< "$depends"
  done
  if command -v lintian >/dev/null; then
    lintian "$deb" > "$work/lintian" 2>&1
    check "lintian reports no error" bash -c "! grep -q '^E:' '$work/lintian'"
    grep -E '^(E|W):' "$work/lintian" | sed 's/^/     lintian: /'
  else
    echo "FAIL lintian is not installed"
    failures=$((failures + 1))
  fi
fi
[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
[ "$failures" -eq 0 ]
