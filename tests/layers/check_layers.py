#!/usr/bin/env python3
"""Checks that the core's folders use only the folders below them (the two
front ends, dialogue/ and batch/, never each other), and that no files
within the tree include each other in a circle. The platforms' shared
pieces in platform/pc/ use platform/'s headers only, and nothing of the
core reaches them or a platform's own folder. platform/'s headers and
platform/pc/ include no system headers, only the freestanding ones, and the
program entry is declared in platform/program_entry.h alone.

    check_layers.py SOURCE_DIR
"""
import os
import re
import sys

# Folder -> the folders its files may include from (besides its own).
ALLOWED = {
    "platform": set(),
    "platform/pc": {"platform"},  # shared by the platforms that have no BIOS
    "storage": {"platform"},
    "resident": {"platform", "storage"},
    "dialogue": {"platform", "storage", "resident"},
    "batch": {"platform", "storage", "resident"},  # DGSET, beside dialogue/
}
# Folder -> headers below it that it must still not use: the resident copy
# works on memory and the record only, and leaves the console to the front
# ends.
FORBIDDEN = {
    "resident": {"platform/console.h", "platform/console_text.h", "platform/keyboard.h"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
# What a freestanding C++20 implementation has in full.
FREESTANDING = {
    "cstddef", "cstdint", "cstdarg", "climits", "cfloat", "limits", "version", "new", "typeinfo",
    "source_location", "exception", "initializer_list", "compare", "coroutine", "concepts",
    "type_traits", "bit", "atomic",
}
ENTRY_HEADER = "platform/program_entry.h"
ENTRY_DECLARATION = re.compile(r'^\s*int\s+runProgram\s*\([^)]*\)\s*;', re.M)


def folder_of(path):
    """platform/'s subfolders are folders of their own."""
    parts = path.split(os.sep)
    if parts[0] == "platform" and len(parts) > 2:
        return os.path.join(parts[0], parts[1])
    return parts[0]


def keeps_to_freestanding(path):
    """platform/'s headers, and everything in platform/pc/."""
    folder = folder_of(path)
    return folder == "platform/pc" or (folder == "platform" and path.endswith(".h"))


def modules(root):
    """Every core file as (path relative to root, the files it includes, the
    system headers it includes)."""
    for folder in ALLOWED:
        base = os.path.join(root, folder)
        for name in sorted(os.listdir(base)):
            if not name.endswith((".h", ".cpp")):
                continue  # the platforms' own folders are below and apart
            path = os.path.join(folder, name)
            with open(os.path.join(root, path), encoding="utf-8") as f:
                text = f.read()
            targets = [os.path.normpath(os.path.join(folder, t)) for t in INCLUDE.findall(text)]
            yield path, targets, SYSTEM_INCLUDE.findall(text)


def entry_declarations(root):
    """Every source file in the tree that declares runProgram."""
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith((".", "build")))
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                if ENTRY_DECLARATION.search(f.read()):
                    yield os.path.relpath(path, root)


def concept(path):
    """A header and its source are one concept."""
    return os.path.splitext(path)[0]


def main(root):
    faults = []
    graph = {}
    for path, targets, system in modules(root):
        folder = folder_of(path)
        if keeps_to_freestanding(path):
            for header in system:
                if header not in FREESTANDING:
                    faults.append(f"{path} includes <{header}>: a system header where only freestanding ones go")
        for target in targets:
            used = folder_of(target)
            if used != folder and used not in ALLOWED[folder]:
                faults.append(f"{path} includes {target}: {folder}/ may not use {used}/")
            if target in FORBIDDEN.get(folder, ()):
                faults.append(f"{path} includes {target}: {folder}/ knows nothing of the console")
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

    # Each start-up calls the entry through its one header.
    for path in entry_declarations(root):
        if path != ENTRY_HEADER:
            faults.append(f"{path} declares runProgram: {ENTRY_HEADER} does")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
