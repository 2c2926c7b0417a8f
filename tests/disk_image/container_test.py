#!/usr/bin/env python3
"""The growing container formats (qcow2, dynamic VHD, VDI, VMDK sparse) as
qemu-img makes them from a raw FAT disk, read and written through the
container layer alone (container_probe).

Each variant reads back as the raw disk byte for byte. A write into blocks
that hold data changes exactly the file bytes that `qemu-img map` places
those guest bytes at, `qemu-img compare` finds it equal to the raw disk
edited alike, and `qemu-img check` stays clean. A write that would need a
block allocated, or would reach a block shared, compressed or marked zero,
and every image of a kind not supported, is refused with its reason and
the file left unchanged.

    container_test.py CONTAINER_PROBE [unittest options]
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from container_images import host_offsets  # noqa: E402

PROBE = None
MiB = 1024 * 1024
DISK = 48 * MiB
# A file of random bytes in the FAT volume, over several qcow2 clusters and
# across the 2 MiB block ends of VHD and VMDK sparse.
PAYLOAD = 5 * MiB + 12345

# format, qemu-img options, whether qemu-img check checks it.
VARIANTS = [
    ("qcow2", [], True),
    ("qcow2", ["-o", "compat=0.10"], True),
    ("qcow2", ["-o", "cluster_size=512"], True),
    ("qcow2", ["-o", "cluster_size=2M"], True),
    ("qcow2", ["-o", "refcount_bits=1"], True),
    ("qcow2", ["-o", "refcount_bits=64,lazy_refcounts=on"], True),
    ("vpc", [], False),
    ("vpc", ["-o", "force_size=on"], False),
    ("vdi", [], True),
    ("vdi", ["-o", "static=on"], True),
    ("vmdk", [], True),
    ("vmdk", ["-o", "zeroed_grain=on"], True),
]


def run(*args, check=True, **kwargs):
    return subprocess.run([str(a) for a in args], check=check, capture_output=True, text=True, **kwargs)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def probe(*args):
    result = run(PROBE, *args, check=False)
    return result.returncode, result.stdout.strip()


def patched(source, target, *changes):
    """A copy of source with (position, bytes) written over it."""
    data = bytearray(read(source))
    for position, value in changes:
        data[position:position + len(value)] = value
    with open(target, "wb") as f:
        f.write(data)
    return target


def vhd_checksum(block, at):
    block = bytearray(block)
    block[at:at + 4] = bytes(4)
    return struct.pack(">I", ~sum(block) & 0xFFFFFFFF)


def vhd_footer_changed(source, target, position, value):
    """Both copies of a dynamic VHD's footer changed alike, their checksums made good."""
    data = bytearray(read(source))
    footer = bytearray(data[:512])
    footer[position:position + len(value)] = value
    footer[64:68] = vhd_checksum(footer, 64)
    data[:512] = footer
    data[-512:] = footer
    with open(target, "wb") as f:
        f.write(data)
    return target


class Containers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="container_test.")
        cls.raw = os.path.join(cls.dir, "disk.raw")
        with open(cls.raw, "wb") as f:
            f.truncate(DISK)
        run("sfdisk", "--no-reread", "--no-tell-kernel", cls.raw, input="label: dos\nstart=2048, type=0e\n")
        run("mkfs.fat", "-F", "16", "--offset", 2048, cls.raw, (DISK - MiB) // 1024)
        payload = os.path.join(cls.dir, "payload.bin")
        cls.payload = os.urandom(PAYLOAD)
        with open(payload, "wb") as f:
            f.write(cls.payload)
        run("mcopy", "-i", f"{cls.raw}@@{MiB}", payload, "::/DATA.BIN")
        cls.payload_at = read(cls.raw).index(cls.payload[:4096])
        # Every byte the writes below reach is one of the file's.
        assert read(cls.raw)[cls.payload_at:cls.payload_at + PAYLOAD] == cls.payload

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def convert(self, fmt, options, name=None):
        image = self.path(name or f"disk.{fmt}")
        if os.path.exists(image):
            os.remove(image)
        run("qemu-img", "convert", "-f", "raw", "-O", fmt, *options, self.raw, image)
        return image

    def assert_reads_as(self, image, raw):
        out = self.path("dumped.raw")
        self.assertEqual(probe(image, "dump", out)[0], 0)
        dumped, expected = read(out), read(raw)
        # VHD rounds the disk up to a whole geometry: zeros past the raw disk.
        self.assertTrue(dumped[:len(expected)] == expected, "the guest disk read back byte for byte")
        self.assertTrue(dumped[len(expected):] == bytes(len(dumped) - len(expected)))

    def assert_refused_write(self, image, position, length, reason):
        before = read(image)
        status, said = probe(image, "write", position, "A5" * length)
        self.assertEqual(status, 2, said)
        self.assertIn(reason, said)
        self.assertTrue(read(image) == before, "a refused write leaves the file")

    # ---- read and written -------------------------------------------------

    def test_every_variant_read_and_written_in_place(self):
        # Across a 2 MiB end, across a 64 KiB end, and inside one cluster.
        writes = [(2 * MiB - 40, 73), (self.payload_at + 3 * 65536 - 30, 73), (self.payload_at + 0x1234, 32)]
        for fmt, options, checked in VARIANTS:
            with self.subTest(fmt=fmt, options=options):
                image = self.convert(fmt, options)
                self.assert_reads_as(image, self.raw)
                if checked:
                    self.assertEqual(run("qemu-img", "check", "-f", fmt, image).returncode, 0)
                expected = bytearray(read(self.raw))
                before = read(image)
                changed = set()
                for k, (position, length) in enumerate(writes):
                    self.assertTrue(self.payload_at <= position and position + length <= self.payload_at + PAYLOAD)
                    value = bytes((0x11 * k + i * 7 + 1) & 0xFF for i in range(length))
                    self.assertEqual(probe(image, "write", position, value.hex()), (0, ""))
                    expected[position:position + length] = value
                    changed.update(host_offsets(image, fmt, range(position, position + length)))
                edited_raw = self.path("edited.raw")
                with open(edited_raw, "wb") as f:
                    f.write(expected)
                self.assertEqual(run("qemu-img", "compare", "-f", fmt, "-F", "raw", image, edited_raw,
                                     check=False).returncode, 0)
                after = read(image)
                self.assertEqual(len(after), len(before))
                moved = [p for p in range(len(before)) if before[p] != after[p] and p not in changed]
                self.assertEqual(moved, [], "only the bytes the guest sees there")
                if checked:
                    self.assertEqual(run("qemu-img", "check", "-f", fmt, image).returncode, 0)

    def test_unallocated_reads_as_zeros_and_is_not_written(self):
        # Far past the file in the volume: never written, no block there.
        free = DISK - 3 * MiB
        reasons = {"qcow2": "not allocated", "vpc": "not allocated", "vdi": "not allocated", "vmdk": "not allocated"}
        for fmt in reasons:
            with self.subTest(fmt=fmt):
                image = self.convert(fmt, [])
                extents = json.loads(run("qemu-img", "map", "--output=json", "-f", fmt, image).stdout)
                self.assertFalse(any(e["data"] for e in extents if e["start"] <= free < e["start"] + e["length"]),
                                 "qemu-img left it unallocated")
                self.assert_refused_write(image, free, 73, reasons[fmt])

    def test_vhd_sector_bitmap_must_mark_the_sectors(self):
        image = self.convert("vpc", [])
        data = read(image)
        table = struct.unpack_from(">Q", data, 512 + 16)[0]
        block = self.payload_at // (2 * MiB)
        bitmap = struct.unpack_from(">I", data, table + 4 * block)[0] * 512
        sector = self.payload_at % (2 * MiB) // 512 + 9
        cleared = patched(image, self.path("bitmap.vpc"), (bitmap + sector // 8, b"\x7F"))
        group = block * 2 * MiB + sector // 8 * 8 * 512
        # From the sectors before, which the bitmap marks, into those it does
        # not: nothing written, not even the first part.
        self.assert_refused_write(cleared, group - 40, 73, "not marked present")
        self.assertEqual(probe(cleared, "write", group - 100, "5A" * 73), (0, ""))
        self.assertEqual(probe(cleared, "write", group + 8 * 512, "5A" * 73), (0, ""))

    def test_one_place_named_twice_not_written(self):
        # A block never written (far past the file) made to name the file's
        # block: the refcounts, where there are any, still say 1.
        inside = self.payload_at + 100
        free = DISK - 3 * MiB
        q = self.convert("qcow2", [], "twice.qcow2")
        vpc = self.convert("vpc", [], "twice.vpc")
        vmdk = self.convert("vmdk", [], "twice.vmdk")

        def qcow2(data):
            l1 = struct.unpack_from(">Q", data, 40)[0]
            table = struct.unpack_from(">Q", data, l1)[0] & 0x00FFFFFFFFFFFE00
            entry = data[table + inside // 65536 * 8:table + inside // 65536 * 8 + 8]
            return (table + free // 65536 * 8, entry)

        def vhd(data):
            table = struct.unpack_from(">Q", data, 512 + 16)[0]
            return (table + 4 * (free // (2 * MiB)), data[table + 4 * (inside // (2 * MiB)):][:4])

        def vmdk_grain(data):
            gd = struct.unpack_from("<Q", data, 56)[0] * 512
            rgd = struct.unpack_from("<Q", data, 48)[0] * 512
            changes = []
            for directory in (gd, rgd):
                def slot(g):  # the grain table entry of guest position g: 512 grains of 64 KiB a table
                    table = struct.unpack_from("<I", data, directory + 4 * (g // (512 * 65536)))[0] * 512
                    return table + 4 * (g // 65536 % 512)
                changes.append((slot(free), data[slot(inside):slot(inside) + 4]))
            return changes

        for name, image, change, reason in (("qcow2", q, qcow2, "damaged"), ("vpc", vpc, vhd, "damaged"),
                                            ("vmdk", vmdk, vmdk_grain, "named twice")):
            with self.subTest(name):
                data = read(image)
                changes = change(data)
                twice = patched(image, self.path("twice." + name), *(changes if isinstance(changes, list) else
                                                                     [changes]))
                self.assert_refused_write(twice, inside, 73, reason)

    def test_vdi_block_mapped_twice_not_written(self):
        image = self.convert("vdi", [], "twice.vdi")
        data = read(image)
        blocks_at = struct.unpack_from("<I", data, 340)[0]
        block = self.payload_at // MiB
        entry = data[blocks_at + 4 * block:blocks_at + 4 * block + 4]
        # Another guest block (one never written) made to name the same block.
        twice = patched(image, self.path("twice2.vdi"), (blocks_at + 4 * (DISK // MiB - 1), entry))
        self.assert_refused_write(twice, self.payload_at + 100, 73, "mapped twice")
        self.assertEqual(probe(image, "write", self.payload_at + 100, "5A" * 73), (0, ""))

    def test_qcow2_clusters_not_written(self):
        inside = self.payload_at + 70000
        cases = [
            ("snapshot", lambda i: run("qemu-img", "snapshot", "-c", "snap1", i), "internal snapshot"),
            ("zero", lambda i: run("qemu-io", "-f", "qcow2", "-c", f"write -z {inside // 65536 * 65536} 64k", i),
             "all-zeros"),
        ]
        for name, change, reason in cases:
            with self.subTest(name):
                image = self.convert("qcow2", [], f"{name}.qcow2")
                change(image)
                self.assert_refused_write(image, inside, 73, reason)
                self.assertEqual(run("qemu-img", "check", image).returncode, 0)
        with self.subTest("snapshot, then the cluster rewritten by QEMU: its own again"):
            image = self.convert("qcow2", [], "rewritten.qcow2")
            run("qemu-img", "snapshot", "-c", "snap1", image)
            cluster = inside // 65536 * 65536
            run("qemu-io", "-f", "qcow2", "-c", f"write -P 0x33 {cluster} 64k", image)
            self.assertEqual(probe(image, "write", inside, "77" * 73), (0, ""))
            self.assertEqual(run("qemu-img", "check", image).returncode, 0)
        with self.subTest("compressed"):
            image = self.convert("qcow2", ["-c"], "compressed.qcow2")
            status, said = probe(image, "dump", self.path("out.raw"))
            self.assertEqual(status, 2)
            self.assertIn("compressed qcow2 clusters are not supported", said)
            # The random file stays stored plain; the FAT's clusters are compressed.
            self.assertEqual(probe(image, "write", inside, "77" * 73), (0, ""))
            self.assert_refused_write(image, MiB + 4096, 73, "compressed")

    def test_vmdk_zeroed_grain_not_written(self):
        image = self.convert("vmdk", ["-o", "zeroed_grain=on"])
        inside = self.payload_at + 70000
        run("qemu-io", "-f", "vmdk", "-c", f"write -z {inside // 65536 * 65536} 64k", image)
        self.assert_refused_write(image, inside, 73, "zeroed grain")

    # ---- refused ----------------------------------------------------------

    def test_images_refused(self):
        q3 = self.convert("qcow2", [], "q3.qcow2")
        vpc = self.convert("vpc", [], "d.vpc")
        vdi = self.convert("vdi", [], "d.vdi")
        vmdk = self.convert("vmdk", [], "d.vmdk")
        top = self.path("top.qcow2")

        def qemu(*args):
            def make():
                run(*args)
                return args[-2] if args[1] == "create" and args[-1].endswith("M") else args[-1]
            return make

        def lazy_dirty():
            image = self.convert("qcow2", ["-o", "lazy_refcounts=on"], "lazy.qcow2")
            run("qemu-io", "-f", "qcow2", "-c", "write -P 0x5a 20M 64k", "-c", "abort", image, check=False)
            return image

        def vmdk_descriptor(name, subformat):
            image = self.path(name)
            run("qemu-img", "create", "-f", "vmdk", "-o", f"subformat={subformat}", image, "8M")
            return image

        incompatible = 72
        cases = [
            ("qcow2 backing file", qemu("qemu-img", "create", "-f", "qcow2", "-b", q3, "-F", "qcow2", top),
             "with a backing file"),
            ("qcow2 dirty", lazy_dirty, "dirty"),
            ("qcow2 corrupt", lambda: patched(q3, self.path("c.qcow2"), (incompatible + 7, b"\x02")), "corrupt"),
            ("qcow2 external data", qemu("qemu-img", "create", "-f", "qcow2", "-o",
                                         f"data_file={self.path('ext.raw')}", self.path("ext.qcow2"), "8M"),
             "external data file"),
            ("qcow2 extended L2", lambda: self.convert("qcow2", ["-o", "extended_l2=on"], "x.qcow2"),
             "extended L2"),
            # LUKS as qemu-img makes it (its key derivation times the processor,
            # which fails on a loaded machine): the header's method, set.
            ("qcow2 encrypted", lambda: patched(q3, self.path("luks.qcow2"), (32, struct.pack(">I", 2))), "encrypted"),
            ("qcow2 persistent bitmap", lambda: (lambda i: (run("qemu-img", "bitmap", "--add", i, "b0"), i)[1])(
                self.convert("qcow2", [], "bitmap.qcow2")), "persistent bitmaps"),
            ("qcow2 unknown feature", lambda: patched(q3, self.path("u.qcow2"), (incompatible, b"\x80")),
             "features not supported"),
            ("qcow2 version 4", lambda: patched(q3, self.path("v4.qcow2"), (4, struct.pack(">I", 4))), "version 4"),
            ("qcow2 L1 table outside", lambda: patched(q3, self.path("l1.qcow2"),
                                                       (40, struct.pack(">Q", 1 << 40))), "L1 table"),
            ("qcow2 cluster size", lambda: patched(q3, self.path("cb.qcow2"), (20, struct.pack(">I", 22))),
             "cluster size"),
            ("VHD differencing", lambda: vhd_footer_changed(vpc, self.path("diff.vpc"), 60, struct.pack(">I", 4)),
             "differencing VHD"),
            ("VHD saved state", lambda: vhd_footer_changed(vpc, self.path("saved.vpc"), 84, b"\x01"), "saved state"),
            ("VHD footer copies differ", lambda: patched(vpc, self.path("differ.vpc"), (30, b"X")), "differ"),
            ("VHD checksum", lambda: patched(vpc, self.path("sum.vpc"), (30, b"X"), (os.path.getsize(vpc) - 482, b"X")),
             "footer is damaged"),
            ("VDI differencing", lambda: patched(vdi, self.path("diff.vdi"), (76, struct.pack("<I", 4))),
             "differencing VDI"),
            ("VDI undo", lambda: patched(vdi, self.path("undo.vdi"), (76, struct.pack("<I", 3))), "differencing VDI"),
            ("VDI block map outside", lambda: patched(vdi, self.path("map.vdi"), (344, struct.pack("<I", 1 << 31))),
             "block map"),
            ("VMDK stream-optimized", lambda: self.convert("vmdk", ["-o", "subformat=streamOptimized"], "s.vmdk"),
             "stream-optimized"),
            ("VMDK with a parent", qemu("qemu-img", "create", "-f", "vmdk", "-b", vmdk, "-F", "vmdk",
                                        self.path("child.vmdk")), "with a parent"),
            ("VMDK split", lambda: vmdk_descriptor("split.vmdk", "twoGbMaxExtentSparse"), "split VMDK"),
            ("VMDK split piece", lambda: (vmdk_descriptor("split2.vmdk", "twoGbMaxExtentSparse"),
                                          self.path("split2-s001.vmdk"))[1], "split VMDK"),
            ("VMDK flat", lambda: vmdk_descriptor("flat.vmdk", "monolithicFlat"), "is a raw image"),
            ("VMDK unclean", lambda: patched(vmdk, self.path("unclean.vmdk"), (72, b"\x01")), "not closed cleanly"),
            ("VMDK newlines", lambda: patched(vmdk, self.path("nl.vmdk"), (75, b"\n")), "line ends"),
            ("VHDX", qemu("qemu-img", "create", "-f", "vhdx", self.path("d.vhdx"), "8M"), "VHDX images"),
            ("QED", qemu("qemu-img", "create", "-f", "qed", self.path("d.qed"), "8M"), "QED images"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                image = make()
                before = read(image)
                status, said = probe(image)
                self.assertEqual(status, 2, said)
                self.assertIn(reason, said)
                self.assertEqual(probe(image, "write", 0, "00")[0], 2)
                self.assertTrue(read(image) == before, "a refused image is left as it was")

    def test_tables_outside_the_file_fail_reads(self):
        q3 = self.convert("qcow2", [], "q3.qcow2")
        data = read(q3)
        l1 = struct.unpack_from(">Q", data, 40)[0]
        l2 = struct.unpack_from(">Q", data, l1)[0] & 0x00FFFFFFFFFFFE00
        vpc = self.convert("vpc", [], "d.vpc")
        table = struct.unpack_from(">Q", read(vpc), 512 + 16)[0]
        vdi = self.convert("vdi", [], "d.vdi")
        vmdk = self.convert("vmdk", [], "d.vmdk")
        gd = struct.unpack_from("<Q", read(vmdk), 56)[0] * 512
        gt = struct.unpack_from("<I", read(vmdk), gd)[0] * 512
        cases = [
            ("qcow2 L2 table", q3, (l1, struct.pack(">Q", 1 << 63 | 1 << 40)), "outside the file"),
            ("qcow2 cluster", q3, (l2, struct.pack(">Q", 1 << 63 | 1 << 40)), "outside the file"),
            ("qcow2 cluster unaligned", q3, (l2, struct.pack(">Q", 1 << 63 | 0x50200)), "outside the file"),
            ("VHD block", vpc, (table, struct.pack(">I", 0x7FFFFFFF)), "outside the file"),
            ("VDI block", vdi, (512, struct.pack("<I", 5000)), "outside the file"),
            ("VMDK grain table", vmdk, (gd, struct.pack("<I", 1 << 30)), "outside the file"),
            ("VMDK grain", vmdk, (gt, struct.pack("<I", 1 << 30)), "disagree"),
        ]
        for name, image, change, reason in cases:
            with self.subTest(name):
                damaged = patched(image, self.path("damaged"), change)
                status, said = probe(damaged, "dump", self.path("out.raw"))
                self.assertEqual(status, 2, said)
                self.assertIn(reason, said)


if __name__ == "__main__":
    PROBE = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
