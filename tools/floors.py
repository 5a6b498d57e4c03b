#!/usr/bin/env python3
"""Checks that no include in platform/ runs up a floor of the emulated PC.

Each unit (a .h and its .cpp) stands on one floor and may include units on
its own floor or below; a host may include any floor but no other host.
Two units on one floor may not include each other. Exits 1, naming each
include that breaks a rule, and each unit that has no floor.
"""
import pathlib
import re
import sys

# From the ground up: what each floor holds, and so what it may use.
FLOORS = [
    ("base", ["clock", "keys", "host_keys", "report", "text_lines", "regs", "program_image"]),
    ("records", ["trace", "audio"]),  # the machine's own files and the sound it makes
    ("timeline", ["timeline", "backend"]),
    ("bus", ["ports", "pic"]),
    ("devices", ["pit", "vga", "speaker", "keyboard_controller"]),
    ("bios", ["bios", "bios_keyboard", "mouse"]),  # the BIOS and the mouse driver
    ("display", ["display", "png"]),
    # the video of what the display shows and the speaker sounds
    ("capture", ["capture", "capture_file", "capture_canvas", "capture_av", "capture_video", "capture_none"]),
    ("machine", ["settings", "options", "script", "machine_files", "machine_start", "stop_signals", "machine", "pc", "program_entry"]),
]
HOSTS = ["headless", "sdl", "web"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(path, root):
    """('core', stem) for a core file, (host, stem) for a host's own file."""
    rel = path.relative_to(root)
    if rel.parts[0] in HOSTS:
        return rel.parts[0], rel.stem
    return "core", rel.stem


def included_unit(name, including, root):
    """The unit an include names, or None for one outside the PC."""
    target = pathlib.PurePosixPath(name)
    parts = target.parts
    if parts[0] == "platform":
        parts = parts[1:]
    elif len(parts) == 1 and (including.parent / name).exists():
        parts = (including.parent / name).relative_to(root).parts
    else:
        return None
    if not parts or parts[0] == "tests" or parts[-1].endswith(".inc"):
        return None
    if parts[0] in HOSTS:
        return parts[0], pathlib.PurePosixPath(parts[-1]).stem
    return "core", pathlib.PurePosixPath(parts[-1]).stem


def main():
    root = pathlib.Path(__file__).resolve().parent.parent / "platform"
    floor = {stem: i for i, (_, stems) in enumerate(FLOORS) for stem in stems}
    faults = []
    uses = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or "tests" in path.relative_to(root).parts:
            continue
        if path.relative_to(root).parts[0] in ("tools", "fuzz"):
            continue
        host, stem = unit_of(path, root)
        if host == "core" and stem not in floor:
            faults.append(f"{path.relative_to(root.parent)}: on no floor (add it to tools/floors.py)")
            continue
        for name in INCLUDE.findall(path.read_text()):
            target = included_unit(name, path, root)
            if target is None or target == (host, stem):
                continue
            uses.setdefault((host, stem), set()).add(target)
            where = f"{path.relative_to(root.parent)}: includes {name}"
            if target[0] != "core":
                if target[0] != host:
                    faults.append(f"{where}, another host's")
            elif host == "core" and floor[target[1]] > floor[stem]:
                faults.append(f"{where}, from the floor above ({FLOORS[floor[target[1]]][0]} over {FLOORS[floor[stem]][0]})")
    for unit, targets in uses.items():
        for target in targets:
            if unit < target and unit in uses.get(target, set()):
                faults.append(f"platform: {unit[1]} and {target[1]} include each other")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
