#!/usr/bin/env python3
"""Remakes the container fuzz target's seeds: small qcow2 and VMDK images
made by qemu-img, and a dynamic VHD and a VDI built here with 4 KiB blocks
(qemu-img makes theirs 2 MiB and 1 MiB, too big to fuzz).

    make_container_seeds.py SEEDS_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile

DISK = 64 * 1024


def guest():
    """A disk with data in a few places, zeros elsewhere."""
    data = bytearray(DISK)
    for at in (0, 0x1234, 0x8000 - 40, DISK - 512):
        data[at:at + 300] = bytes((at + k * 7) & 0xFF for k in range(300))
    return bytes(data)


def vhd_checksum(block, at):
    block = bytearray(block)
    block[at:at + 4] = bytes(4)
    return struct.pack(">I", ~sum(block) & 0xFFFFFFFF)


def dynamic_vhd(disk, block=4096):
    blocks = len(disk) // block
    footer = bytearray(512)
    footer[0:8] = b"conectix"
    struct.pack_into(">IIQ", footer, 8, 2, 0x00010000, 512)
    footer[28:32] = b"qemu"
    struct.pack_into(">QQI", footer, 40, len(disk), len(disk), 0)
    # The geometry that tells QEMU to take the current size as it is.
    struct.pack_into(">HBBI", footer, 56, 65535, 16, 255, 3)
    header = bytearray(1024)
    header[0:8] = b"cxsparse"
    struct.pack_into(">QQIII", header, 8, 0xFFFFFFFFFFFFFFFF, 1536, 0x00010000, blocks, block)
    header[36:40] = vhd_checksum(header, 36)
    table = bytearray(b"\xFF" * ((4 * blocks + 511) // 512 * 512))
    body = bytearray()
    start = 1536 + len(table)
    for b in range(blocks):
        piece = disk[b * block:(b + 1) * block]
        if any(piece):
            struct.pack_into(">I", table, 4 * b, (start + len(body)) // 512)
            body += b"\xFF" * 512 + piece
    footer[64:68] = vhd_checksum(footer, 64)
    return bytes(footer + header + table + body + footer)


def vdi(disk, block=4096):
    blocks = len(disk) // block
    header = bytearray(512)
    header[0:36] = b"<<< QEMU VM Virtual Disk Image >>>\n\0"
    struct.pack_into("<IIIII", header, 64, 0xBEDA107F, 0x00010001, 384, 1, 0)
    data_at = (512 + 4 * blocks + 511) // 512 * 512
    struct.pack_into("<II", header, 340, 512, data_at)
    struct.pack_into("<I", header, 360, 512)  # the legacy geometry's sector size
    struct.pack_into("<QIII", header, 368, len(disk), block, 0, blocks)
    table = bytearray(b"\xFF" * (data_at - 512))
    body = bytearray()
    for b in range(blocks):
        piece = disk[b * block:(b + 1) * block]
        if any(piece):
            struct.pack_into("<I", table, 4 * b, len(body) // block)
            body += piece
    struct.pack_into("<I", header, 388, len(body) // block)
    return bytes(header + table + body)


def main():
    seeds = sys.argv[1]
    disk = guest()
    # Two bytes first: where the fuzz target writes (here: 512-byte step 9).
    where = b"\x09\x00"
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "disk.raw")
        with open(raw, "wb") as f:
            f.write(disk)
        for name, fmt, options in (("qcow2_v3", "qcow2", ["-o", "cluster_size=512"]),
                                   ("qcow2_v2", "qcow2", ["-o", "cluster_size=512,compat=0.10"]),
                                   ("vmdk", "vmdk", [])):
            image = os.path.join(work, name)
            subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", fmt, *options, raw, image], check=True)
            with open(image, "rb") as f, open(os.path.join(seeds, name), "wb") as out:
                out.write(where + f.read())
    for name, image in (("dynamic_vhd", dynamic_vhd(disk)), ("vdi", vdi(disk))):
        with open(os.path.join(seeds, name), "wb") as out:
            out.write(where + image)


if __name__ == "__main__":
    main()
