#!/usr/bin/env python3
"""Fails when a top folder of a source tree includes what its layer may not use.

The folders are layered as the system's parts stand on each other: the protocol core at the
bottom; the platform (our stand-in for the operating system) above it; the window toolkit on
the platform; the serial port and console window units on the toolkit; the communication
classes on the protocol and the platform, and on the units for one piece only, the serial
port's monitor, which the monitor window of their serial port class is; the bridge, the main
window and the programs on all of these; tests, benchmarks and fuzz targets on the product.
MAY_INCLUDE says it once: an entry "dir" lets a folder include all of dir, "dir/file.h" that
header alone.

Every line `#include "dir/rest"` in a file below the top folder `top` (dir another top folder;
build trees, holding CMakeCache.txt, are not source folders) must be allowed by
MAY_INCLUDE[top]. A folder of sources that the table does not name is a fault as well, so that
a new folder gets its place, and the folders must include each other in no circle. Each fault
is printed on a line of its own, for instance
"comm/kcomm_vcl.h: includes toolkit/timer.h, which comm may not include", and the exit code
is 1.

    python3 scripts/check_folder_order.py          # the tree this script is in
    python3 scripts/check_folder_order.py ROOT     # another tree
"""

import pathlib
import re
import sys

PRODUCT = {"protocol", "platform", "toolkit", "units", "comm", "bridge", "win", "tools"}
MAY_INCLUDE = {
    "protocol": set(),
    "platform": {"protocol"},
    "toolkit": {"platform"},
    "units": {"protocol", "platform", "toolkit"},
    "comm": {"protocol", "platform", "units/serial_monitor.h", "units/monitor_text.h"},
    "bridge": {"protocol", "platform", "toolkit", "units", "comm"},
    "win": {"protocol", "platform", "toolkit", "units", "comm", "bridge"},
    "tools": {"protocol", "platform", "toolkit", "units", "comm", "bridge"},
    "tests": PRODUCT,
    "bench": PRODUCT | {"tests"},
    "fuzz": PRODUCT,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"(([A-Za-z0-9_.-]+)/[^"]*)"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def sources(folder):
    return [p for p in sorted(folder.rglob("*")) if p.suffix in SOURCE_SUFFIXES and p.is_file()]


def top_folders(root):
    """The folders at the top of the tree, but hidden ones and build trees."""
    return {
        p.name
        for p in root.iterdir()
        if p.is_dir() and not p.name.startswith(".") and not (p / "CMakeCache.txt").exists()
    }


def includes(root, tops):
    """Each include of another top folder: (top, file relative to root, included path)."""
    found = []
    for top in sorted(tops):
        for path in sources(root / top):
            for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
                match = INCLUDE.match(line)
                if match and match.group(2) in tops and match.group(2) != top:
                    found.append((top, path.relative_to(root).as_posix(), match.group(1)))
    return found


def allowed(top, included):
    rules = MAY_INCLUDE[top]
    return included.split("/", 1)[0] in rules or included in rules


def find_circle(edges):
    """A list of folders that closes a circle (first == last), or None."""
    state = {}  # folder -> "open" while on the path, "done" after
    path = []

    def visit(folder):
        state[folder] = "open"
        path.append(folder)
        for target in sorted(edges.get(folder, ())):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                circle = visit(target)
                if circle:
                    return circle
        path.pop()
        state[folder] = "done"
        return None

    for folder in sorted(edges):
        if folder not in state:
            circle = visit(folder)
            if circle:
                return circle
    return None


def folder_edges(entries):
    edges = {}
    for top, entry in entries:
        edges.setdefault(top, set()).add(entry.split("/", 1)[0])
    return edges


def faults(root):
    tops = top_folders(root)
    found = includes(root, tops)
    lines = [
        f"{top}: a folder of sources outside the declared order"
        for top in tops - MAY_INCLUDE.keys()
        if sources(root / top)
    ]
    lines += [
        f"{path}: includes {included}, which {top} may not include"
        for top, path, included in found
        if top in MAY_INCLUDE and not allowed(top, included)
    ]
    circle = find_circle(folder_edges((top, included) for top, _, included in found))
    if circle:
        lines.append("folders include each other in a circle: " + " -> ".join(circle))
    return sorted(set(lines))


def main(argv):
    declared = folder_edges((top, entry) for top, rules in MAY_INCLUDE.items() for entry in rules)
    circle = find_circle(declared)
    if circle:
        print("the declared order has a circle: " + " -> ".join(circle))
        return 2
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    if not root.is_dir():
        print(f"no such folder: {root}")
        return 2
    lines = faults(root)
    for line in lines:
        print(line)
    if lines:
        return 1
    print("the top folders of " + str(root) + " keep their declared order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
