#!/usr/bin/env python3
"""Holds the layering of the source tree.

The README's Layout table lists the folders from the bottom up. A file may
include headers of its own folder and of the folders in the rows above its
own; an include of a folder in a later row is an include upward. No two
folders may include each other, directly or through others.

Exit status 0 when the tree keeps to the table, 1 with one line per fault.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
# The include roots the build passes to the compiler, in the order it searches them.
INCLUDE_ROOTS = ["engine", "", "tests", "tools"]
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layout_rows():
    """The folders of each row of the README's Layout table, bottom row first."""
    rows = []
    in_table = False
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                in_table = line.strip() == "## Layout"
                continue
            if not in_table or not line.startswith("|") or line.startswith("|---"):
                continue
            first_cell = line.split("|")[1]
            folders = re.findall(r"`([^`]+)`", first_cell)
            if folders:
                rows.append([x.rstrip("/") for x in folders])
    return rows


def folder_of(path, folders):
    """The longest folder of the table that holds path (relative to ROOT)."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(including_dir, name):
    for base in [including_dir] + [os.path.join(ROOT, r) for r in INCLUDE_ROOTS]:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, ROOT)
    return None


def main():
    rows = layout_rows()
    if not rows:
        print("check_includes: no Layout table in README.md")
        return 1
    row_of = {folder: i for i, row in enumerate(rows) for folder in row}
    folders = list(row_of)
    faults = []
    edges = {}
    for top in sorted({f.split("/")[0] for f in folders}):
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for name in sorted(filenames):
                if not name.endswith(SOURCE_EXTENSIONS):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), ROOT)
                source = folder_of(path, folders)
                if source is None:
                    continue
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE_RE.finditer(text):
                    target_path = resolve(dirpath, match.group(1))
                    target = folder_of(target_path, folders) if target_path else None
                    if target is None or target == source:
                        continue
                    edges.setdefault(source, {}).setdefault(target, path)
                    if row_of[target] > row_of[source]:
                        faults.append(f"{path}: includes {target_path}, a folder above {source}")
    # A cycle between folders: a depth-first walk that meets a folder on its own path.
    state = {}

    def walk(folder, trail):
        state[folder] = "open"
        for target, example in sorted(edges.get(folder, {}).items()):
            if state.get(target) == "open":
                cycle = trail[trail.index(target):] + [target] if target in trail else [folder, target]
                faults.append("include cycle between folders: " + " -> ".join(cycle) + f" (e.g. {example})")
            elif target not in state:
                walk(target, trail + [target])
        state[folder] = "done"

    for folder in sorted(edges):
        if folder not in state:
            walk(folder, [folder])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
