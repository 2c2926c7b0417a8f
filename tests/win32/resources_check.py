#!/usr/bin/env python3
"""Reads the resources back from a built Windows program and checks them.

    resources_check.py WINDRES PROGRAM.exe ICON.ico VERSION COPYRIGHT_HOLDERS

mingw-w64's windres turns the program's resource section back into a .res
file, which is read here entry by entry: the version information (numbers,
and the strings Explorer shows), the application manifest (its settings
read as XML) and the icon (the images of ICON.ico, byte for byte, under one
group icon). Every fault is printed; the status is 1 if there was one.
"""
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
faults = []


def fault(text):
    faults.append(text)
    print("FAIL: " + text, file=sys.stderr)


def align(offset):
    return (offset + 3) & ~3


def read_name(data, at):
    """A type or name of a .res header: 0xFFFF and a number, or a string."""
    if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def resources(path):
    """{(type, name): bytes} of a .res file."""
    data = open(path, "rb").read()
    found, at = {}, 0
    while at + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, at)
        kind, next_at = read_name(data, at + 8)
        name, _ = read_name(data, next_at)
        if size:
            found[(kind, name)] = data[at + header:at + header + size]
        at = align(at + header + size)
    return found


def version_node(data, at):
    """One VS_VERSIONINFO node: (key, value bytes, children, end)."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = align(key_end + 2)
    value_size = value_length * 2 if text else value_length
    value = data[value_at:value_at + value_size]
    children, child = [], align(value_at + value_size)
    while child < end:
        node = version_node(data, child)
        children.append(node)
        child = align(node[3])
    return key, value, children, end


def check_version(data, program, version, holders):
    key, fixed, children, _ = version_node(data, 0)
    if key != "VS_VERSION_INFO":
        fault(f"the version resource is {key!r}")
        return
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed)
    numbers = [int(part) for part in version.split(".")] + [0]
    wanted = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    if signature != 0xFEEF04BD:
        fault("no VS_FIXEDFILEINFO")
    if (file_ms, file_ls) != wanted or (product_ms, product_ls) != wanted:
        fault(f"fixed versions {file_ms:#x}.{file_ls:#x} and {product_ms:#x}.{product_ls:#x}, not {version}")
    strings = {}
    for child in children:
        if child[0] == "StringFileInfo":
            for table in child[2]:
                for name, value, _, _ in table[2]:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    wanted_strings = {
        "FileVersion": version,
        "ProductVersion": version,
        "CompanyName": "DGSETUP",
        "ProductName": "DGSETUP",
        "OriginalFilename": program + ".exe",
        "InternalName": program,
    }
    for name, value in wanted_strings.items():
        if strings.get(name) != value:
            fault(f"{name} is {strings.get(name)!r}, not {value!r}")
    if not strings.get("FileDescription", "").startswith(program.upper()):
        fault(f"FileDescription {strings.get('FileDescription')!r} does not name {program.upper()}")
    copyright = strings.get("LegalCopyright", "")
    if holders not in copyright or "MIT" not in copyright:
        fault(f"LegalCopyright {copyright!r} names not {holders!r} and the MIT licence")


def check_manifest(data):
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        fault(f"the manifest is no XML: {error}")
        return
    asm_v3 = "{urn:schemas-microsoft-com:asm.v3}"
    settings = {
        "requested execution level": (
            f"{asm_v3}trustInfo/{asm_v3}security/{asm_v3}requestedPrivileges/"
            f"{asm_v3}requestedExecutionLevel", "level", "asInvoker"),
        "supported OS": (
            "{urn:schemas-microsoft-com:compatibility.v1}compatibility/"
            "{urn:schemas-microsoft-com:compatibility.v1}application/"
            "{urn:schemas-microsoft-com:compatibility.v1}supportedOS", "Id", WINDOWS_10_AND_11),
        "active code page": (
            f"{asm_v3}application/{asm_v3}windowsSettings/"
            "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}activeCodePage", None, "UTF-8"),
        "long path awareness": (
            f"{asm_v3}application/{asm_v3}windowsSettings/"
            "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}longPathAware", None, "true"),
    }
    for what, (path, attribute, value) in settings.items():
        found = [e.get(attribute) if attribute else (e.text or "").strip() for e in root.findall(path)]
        if found != [value]:
            fault(f"the manifest's {what}: {found}, not [{value!r}]")


def check_icon(found, icon_path):
    icon = open(icon_path, "rb").read()
    count = struct.unpack_from("<H", icon, 4)[0]
    images = []
    for index in range(count):
        size, at = struct.unpack_from("<II", icon, 6 + 16 * index + 8)
        images.append(icon[at:at + size])
    groups = [data for (kind, _), data in found.items() if kind == RT_GROUP_ICON]
    if len(groups) != 1:
        fault(f"{len(groups)} group icons, not 1")
        return
    group = groups[0]
    if struct.unpack_from("<H", group, 4)[0] != count:
        fault(f"the group icon has not the {count} images of {os.path.basename(icon_path)}")
        return
    for index in range(count):
        ident = struct.unpack_from("<H", group, 6 + 14 * index + 12)[0]
        if found.get((RT_ICON, ident)) != images[index]:
            fault(f"icon image {index + 1} is not {os.path.basename(icon_path)}'s")


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    windres, exe, icon, version, holders = sys.argv[1:]
    program = os.path.splitext(os.path.basename(exe))[0]
    with tempfile.TemporaryDirectory() as scratch:
        res = os.path.join(scratch, "read.res")
        run = subprocess.run([windres, "-J", "coff", "-O", "res", "-i", exe, "-o", res],
                             capture_output=True, text=True)
        if run.returncode != 0:
            fault(f"windres could not read {exe}'s resources: {run.stderr.strip()}")
            return 1
        found = resources(res)
    for kind, what in ((RT_VERSION, "version information"), (RT_MANIFEST, "application manifest")):
        entries = [data for (k, name), data in found.items() if k == kind]
        if len(entries) != 1 or (kind == RT_MANIFEST and (RT_MANIFEST, 1) not in found):
            fault(f"{len(entries)} resources of {what}, not one (the manifest as number 1)")
        elif kind == RT_VERSION:
            check_version(entries[0], program, version, holders)
        else:
            check_manifest(entries[0])
    check_icon(found, icon)
    if not faults:
        print(f"{program}.exe: version {version}, manifest and icon as built")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
