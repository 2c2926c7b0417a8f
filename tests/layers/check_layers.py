#!/usr/bin/env python3
"""Checks that the core's folders use only the folders below them, and that
no files within the tree include each other in a circle.

    check_layers.py SOURCE_DIR
"""
import os
import re
import sys

# Folder -> the folders its files may include from (besides its own).
ALLOWED = {
    "platform": set(),
    "storage": {"platform"},
    "resident": {"platform", "storage"},
    "dialogue": {"platform", "storage", "resident"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def modules(root):
    """Every core file as (path relative to root, the files it includes)."""
    for folder in ALLOWED:
        base = os.path.join(root, folder)
        for name in sorted(os.listdir(base)):
            if not name.endswith((".h", ".cpp")):
                continue  # the platforms' own folders are below and apart
            path = os.path.join(folder, name)
            with open(os.path.join(root, path), encoding="utf-8") as f:
                text = f.read()
            targets = [os.path.normpath(os.path.join(folder, t)) for t in INCLUDE.findall(text)]
            yield path, targets


def concept(path):
    """A header and its source are one concept."""
    return os.path.splitext(path)[0]


def main(root):
    faults = []
    graph = {}
    for path, targets in modules(root):
        folder = path.split(os.sep)[0]
        for target in targets:
            used = target.split(os.sep)[0]
            if used != folder and used not in ALLOWED[folder]:
                faults.append(f"{path} includes {target}: {folder}/ may not use {used}/")
            if concept(target) != concept(path):
                graph.setdefault(concept(path), set()).add(concept(target))

    # Depth-first search for a circle among concepts.
    state = {}
    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                circle = trail[trail.index(nxt):] + [nxt]
                faults.append("circle: " + " -> ".join(circle))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"
    for node in sorted(graph):
        if node not in state:
            visit(node, [node])

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
