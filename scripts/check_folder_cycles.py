#!/usr/bin/env python3
"""Fails when the top folders of a source tree include each other in a circle.

Every line `#include "dir/..."` in a file below the top folder `top` is an edge
top -> dir, when dir is a top folder too (build trees, holding CMakeCache.txt, are
not source folders). The folders must form no circle: on a
circle this prints it, for instance "comm -> units -> comm", and exits with 1.

    python3 scripts/check_folder_cycles.py          # the tree this script is in
    python3 scripts/check_folder_cycles.py ROOT     # another tree
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_.-]+)/')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def folder_edges(root):
    """Maps each top folder to the set of other top folders it includes."""
    tops = {
        p.name
        for p in root.iterdir()
        if p.is_dir() and not p.name.startswith(".") and not (p / "CMakeCache.txt").exists()
    }
    edges = {top: set() for top in tops}
    for top in sorted(tops):
        for path in (root / top).rglob("*"):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
                match = INCLUDE.match(line)
                if match and match.group(1) in tops and match.group(1) != top:
                    edges[top].add(match.group(1))
    return edges


def find_circle(edges):
    """A list of folders that closes a circle (first == last), or None."""
    state = {}  # folder -> "open" while on the path, "done" after
    path = []

    def visit(folder):
        state[folder] = "open"
        path.append(folder)
        for target in sorted(edges[folder]):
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


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    if not root.is_dir():
        print(f"no such folder: {root}")
        return 2
    circle = find_circle(folder_edges(root))
    if circle:
        print("folders include each other in a circle: " + " -> ".join(circle))
        return 1
    print("no circle between the top folders of " + str(root))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
