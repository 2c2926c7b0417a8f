#!/usr/bin/env python3
"""Checks that the core's folders use only the folders below them (the two
front ends, dialogue/ and batch/, never each other), and that no files
within the tree include each other in a circle. The platforms' shared
pieces in platform/pc/ use platform/'s headers only, and nothing of the
core reaches them or a platform's own folder. The whole core and
platform/pc/ include no system headers, only the freestanding ones. A
platform's own folder uses platform/'s headers, platform/pc/ and itself,
and reaches the core only through the entry declared in
platform/program_entry.h, which alone declares it.

Both kinds of include are followed: "..." beside the file, then from the
source root, and <...> from the source root, as the core's flags find
them; a <...> found there is one of the tree's files, any other a system
header.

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
# What a platform's own folder may use besides itself: platform/'s headers
# (program_entry.h among them, its one way into the core) and platform/pc/.
PLATFORM_USES = {"platform", "platform/pc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+(["<])([^">]+)[">]', re.M)
# What a freestanding C++20 implementation has in full.
FREESTANDING = {
    "cstddef", "cstdint", "cstdarg", "climits", "cfloat", "limits", "version", "new", "typeinfo",
    "source_location", "exception", "initializer_list", "compare", "coroutine", "concepts",
    "type_traits", "bit", "atomic",
}
ENTRY_HEADER = "platform/program_entry.h"
ENTRY_DECLARATION = re.compile(r'^\s*int\s+runProgram\s*\([^)]*\)\s*;', re.M)
SOURCES = (".h", ".cpp")


def folder_of(path):
    """platform/'s subfolders are folders of their own."""
    parts = path.split(os.sep)
    if parts[0] == "platform" and len(parts) > 2:
        return os.path.join(parts[0], parts[1])
    return parts[0]


def is_platform_folder(folder):
    """A platform's own folder: platform/<name>/ besides platform/pc/."""
    return folder.startswith("platform" + os.sep) and folder not in ALLOWED


def resolve(root, path, kind, name):
    """The tree's file an include names, relative to root, or None for a
    system header."""
    candidates = [os.path.join(os.path.dirname(path), name)] if kind == '"' else []
    candidates.append(name)
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def source_files(root):
    """The core's files and the platforms' folders' files, relative to root."""
    for folder in ALLOWED:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if name.endswith(SOURCES):
                yield os.path.join(folder, name)
    platforms = os.path.join(root, "platform")
    for name in sorted(os.listdir(platforms)):
        if not os.path.isdir(os.path.join(platforms, name)) or os.path.join("platform", name) in ALLOWED:
            continue
        for folder, subfolders, names in os.walk(os.path.join(platforms, name)):
            subfolders.sort()
            for file_name in sorted(names):
                if file_name.endswith(SOURCES):
                    yield os.path.relpath(os.path.join(folder, file_name), root)


def modules(root):
    """Every file as (path relative to root, the tree's files it includes,
    the system headers it includes)."""
    for path in source_files(root):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        targets, system = [], []
        for kind, name in INCLUDE.findall(text):
            target = resolve(root, path, kind, name)
            if target is None:
                system.append(name)
            else:
                targets.append(target)
        yield path, targets, system


def entry_declarations(root):
    """Every source file in the tree that declares runProgram."""
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith((".", "build")))
        for name in sorted(names):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                if ENTRY_DECLARATION.search(f.read()):
                    yield os.path.relpath(path, root)


def concept(path):
    """A header and its source are one concept."""
    return os.path.splitext(path)[0]


def layer_faults(path, targets, system):
    """What one file includes that its folder may not."""
    folder = folder_of(path)
    faults = []
    if is_platform_folder(folder):
        for target in targets:
            used = folder_of(target)
            if used == folder or used == "platform/pc" or (used == "platform" and target.endswith(".h")):
                continue
            if used in PLATFORM_USES or is_platform_folder(used):
                faults.append(f"{path} includes {target}: a platform uses platform/'s headers, platform/pc/ and its own folder")
            else:
                faults.append(f"{path} includes {target}: a platform reaches the core only through {ENTRY_HEADER}")
        return faults
    for header in system:
        if header not in FREESTANDING:
            faults.append(f"{path} includes <{header}>: a system header where only freestanding ones go")
    for target in targets:
        used = folder_of(target)
        if used != folder and used not in ALLOWED[folder]:
            faults.append(f"{path} includes {target}: {folder}/ may not use {used}/")
        if target in FORBIDDEN.get(folder, ()):
            faults.append(f"{path} includes {target}: {folder}/ knows nothing of the console")
    return faults


def main(root):
    faults = []
    graph = {}
    for path, targets, system in modules(root):
        faults += layer_faults(path, targets, system)
        for target in targets:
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
