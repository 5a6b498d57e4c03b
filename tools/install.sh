#!/usr/bin/env bash
# make install and make uninstall: cmake's install of a build into a prefix
# (DESTDIR honoured), and its undoing: the files install put in place, where
# it put them (cmake's manifest leaves DESTDIR out, so the list kept here has
# it in), then the folders that install made and that are empty again.
# Folders that were there before are left alone, empty or not.
#   tools/install.sh install BUILD PREFIX
#   tools/install.sh uninstall BUILD
set -euo pipefail
what=${1:?usage: tools/install.sh install|uninstall BUILD [PREFIX]}
build=${2:?usage: tools/install.sh install|uninstall BUILD [PREFIX]}
made=$build/install_folders.txt
files=$build/install_files.txt
case "$what" in
  install)
    prefix=${3:?usage: tools/install.sh install BUILD PREFIX}
    root=${DESTDIR:-}$prefix
    # Every folder under the prefix (through it, should it be a link), and
    # the prefix's own parents.
    folders() {
      local dir=$root
      while [ "$dir" != / ] && [ "$dir" != . ]; do
        [ -d "$dir" ] && echo "$dir"
        dir=$(dirname "$dir")
      done
      [ -d "$root" ] && find -H "$root" -mindepth 1 -type d
      return 0
    }
    # What this install put in place, kept with what earlier ones did, even
    # where it stopped half way (a full disk, Ctrl+C): cmake's manifest comes
    # only at its end, its lines as it goes name each file (DESTDIR in).
    status=0
    record() {
      { folders | sort | comm -13 "$before" -; if [ -f "$made" ]; then cat "$made"; fi; } | sort -u > "$made.new"
      mv "$made.new" "$made"
      {
        if [ "$status" -eq 0 ]; then
          while IFS= read -r file || [ -n "$file" ]; do printf '%s%s\n' "${DESTDIR:-}" "$file"; done \
            < "$build/install_manifest.txt"
        else
          sed -n 's/^-- \(Installing\|Up-to-date\): //p' "$log"
        fi
        if [ -f "$files" ]; then cat "$files"; fi
      } | sort -u > "$files.new"
      mv "$files.new" "$files"
    }
    before=$(mktemp)
    log=$(mktemp)
    trap 'rm -f "$before" "$log"' EXIT
    folders | sort > "$before"
    # Only once the folders there before are known: else all would count as made.
    trap 'status=130; record; exit 130' INT
    trap 'status=143; record; exit 143' TERM
    # The lines go on into the log whatever becomes of standard output (closed,
    # a pipe to head); the status is cmake's.
    { cmake --install "$build" --prefix "$prefix" | tee -i --output-error=warn-nopipe "$log" 2>/dev/null
      status=${PIPESTATUS[0]}; } || true
    record
    exit "$status"
    ;;
  uninstall)
    [ -f "$files" ] || { echo "nothing was installed from $build" >&2; exit 1; }
    removed=0
    while read -r file || [ -n "$file" ]; do
      if [ -e "$file" ] || [ -L "$file" ]; then rm -f "$file" && removed=$((removed + 1)); fi
    done < "$files"
    # Deepest first, so that a folder emptied by its child goes too.
    if [ -f "$made" ]; then
      sort -r "$made" | while read -r dir; do rmdir "$dir" 2>/dev/null || true; done
      rm -f "$made"
    fi
    rm -f "$files"
    echo "removed the $removed files make install put in place"
    ;;
  *) echo "tools/install.sh: install or uninstall, not '$what'" >&2; exit 2 ;;
esac
