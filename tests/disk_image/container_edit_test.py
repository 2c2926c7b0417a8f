#!/usr/bin/env python3
"""dgset and dgsetup on DIMGUARD.COM inside qcow2, dynamic VHD, VDI and VMDK
disks that qemu-img makes from raw FAT disks (a floppy; an MBR disk with a
FAT16 and a FAT32 partition).

For each format: the edited disk converted back to raw equals the raw disk
dgset edits directly (the entry's time aside); no byte of the container
file changes but those `qemu-img map` places the record's and the entry's
bytes at; `qemu-img check` is clean before and after. The images QEMU
itself refuses to have edited in place (an internal snapshot, a backing
file, compressed, dirty) are refused, unchanged.

    container_edit_test.py DGSET DGSETUP MAKE_SAMPLE LIST_IMAGE [unittest options]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from container_images import host_offsets  # noqa: E402
from fat_images import ACROSS, entry_position, fragmented_floppy  # noqa: E402

DGSET = DGSETUP = MAKE_SAMPLE = LIST_IMAGE = None
MiB = 1024 * 1024
EDIT = ["delay=9", "blank=X", "lock=Y", "toggle=Q", "password=AB12"]
OPEN_FAILED = "Error! Can not find or error opening {}!\n"
# format, qemu-img options, whether qemu-img check checks it
FORMATS = [
    ("qcow2", [], True),
    ("qcow2", ["-o", "compat=0.10,cluster_size=4096"], True),
    ("vpc", [], False),
    ("vdi", [], True),
    ("vdi", ["-o", "static=on"], True),
    ("vmdk", [], True),
]
# The entry's bytes a save may change: attributes, then time and date.
ENTRY_STAMP = range(11, 26)


def run(*args, check=True, **kwargs):
    return subprocess.run([str(a) for a in args], check=check, capture_output=True, text=True, **kwargs)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def differences(before, after, chunk=65536):
    for start in range(0, len(before), chunk):
        if before[start:start + chunk] != after[start:start + chunk]:
            yield from (p for p in range(start, min(start + chunk, len(before))) if before[p] != after[p])


class ContainerEdits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="container_edit_test.")
        sample = os.path.join(cls.dir, "sample.com")
        # The record across a 2048-byte cluster's end: written by two writes.
        run(MAKE_SAMPLE, sample, "--size", 9000, "--offset", 4096 - ACROSS, "--delay", 100)
        cls.floppy = os.path.join(cls.dir, "floppy.img")
        run("mformat", "-C", "-f", 1440, "-i", cls.floppy, "::")
        run("mmd", "-i", cls.floppy, "::/DOS")
        run("mcopy", "-i", cls.floppy, sample, "::/DOS/DIMGUARD.COM")
        # FAT16 at 1 MiB (40 MiB), FAT32 after it (40 MiB, 512-byte clusters).
        cls.disk = os.path.join(cls.dir, "disk.img")
        with open(cls.disk, "wb") as f:
            f.truncate(96 * MiB)
        run("sfdisk", "--no-reread", "--no-tell-kernel", cls.disk,
            input="label: dos\nstart=2048, size=40MiB, type=0e\nstart=83968, size=40MiB, type=0c\n")
        cls.volumes = {1: (MiB, ["-F", "16"]), 2: (41 * MiB, ["-F", "32", "-s", "1"])}
        for number, (start, options) in cls.volumes.items():
            run("mkfs.fat", *options, "--offset", start // 512, cls.disk, 40 * 1024)
            run("mcopy", "-i", f"{cls.disk}@@{start}", sample, "::/DIMGUARD.COM")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def convert(self, raw, fmt, options, name):
        image = self.path(name)
        if os.path.exists(image):
            os.remove(image)
        run("qemu-img", "convert", "-f", "raw", "-O", fmt, *options, raw, image)
        return image

    def check_edit(self, raw, fmt, options, checked, inside, volume_start, volume_size, short_name):
        image = self.convert(raw, fmt, options, "edited." + fmt)
        direct = self.path("direct.img")
        shutil.copyfile(raw, direct)
        self.assertEqual(run(DGSET, f"{direct}::{inside}", *EDIT).returncode, 0)
        if checked:
            self.assertEqual(run("qemu-img", "check", "-f", fmt, image).returncode, 0)
        before = read(image)
        result = run(DGSET, f"{image}::{inside}", *EDIT, check=False)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

        back = self.path("back.img")
        run("qemu-img", "convert", "-f", fmt, "-O", "raw", image, back)
        expected, got = read(direct), read(back)[:len(read(direct))]
        entry = entry_position(expected, short_name, volume_start, volume_start + volume_size)
        stamp = {entry + k for k in ENTRY_STAMP}
        self.assertEqual([p for p in differences(expected, got) if p not in stamp], [],
                         "converted back, as the raw disk dgset edits")
        self.assertTrue(all(b == 0 for b in read(back)[len(expected):]))

        written = set(differences(read(raw), expected)) | stamp
        self.assertGreater(len(written), len(stamp), "the record changed")
        allowed = set(host_offsets(image, fmt, written))
        after = read(image)
        self.assertEqual(len(after), len(before), "the file neither grows nor shrinks")
        self.assertEqual([p for p in differences(before, after) if p not in allowed], [],
                         "only the record's and the entry's bytes")
        if checked:
            self.assertEqual(run("qemu-img", "check", "-f", fmt, image).returncode, 0)

    def test_edited_in_place(self):
        for fmt, options, checked in FORMATS:
            with self.subTest(fmt=fmt, options=options, disk="floppy"):
                self.check_edit(self.floppy, fmt, options, checked, "/dos/dimguard.com", 0, 1440 * 1024,
                                b"DIMGUARDCOM")
            for number, (start, _) in self.volumes.items():
                with self.subTest(fmt=fmt, options=options, partition=number):
                    self.check_edit(self.disk, fmt, options, checked, f"{number}:/DIMGUARD.COM", start, 40 * MiB,
                                    b"DIMGUARDCOM")

    def test_listed_and_restored_by_dgsetup(self):
        image = self.convert(self.disk, "qcow2", [], "listed.qcow2")
        listed = run(LIST_IMAGE, image)
        self.assertEqual(listed.stdout.split(), [f"{image}::1:\\DIMGUARD.COM", f"{image}::2:\\DIMGUARD.COM"])
        result = run(DGSETUP, f"{image}::2:/DIMGUARD.COM", input="r", check=False)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(run(DGSET, f"{image}::2:/DIMGUARD.COM").stdout.splitlines()[0], "delay=4")
        self.assertEqual(run("qemu-img", "check", image).returncode, 0)

    def test_record_half_shared_with_a_snapshot_not_written(self):
        # The record across two clusters of the floppy apart; 512-byte qcow2
        # clusters, all shared with a snapshot; then QEMU writes the same
        # bytes over the entry's cluster and the record's first, which become
        # the image's own. The record's second cluster is still shared: the
        # save writes nothing at all.
        floppy = self.path("fragmented.img")
        sample = self.path("fragmented.com")
        run(MAKE_SAMPLE, sample, "--size", 20 * 512, "--offset", 7 * 512 - ACROSS)
        fragmented_floppy(floppy, self.path("filler"), sample)
        image = self.convert(floppy, "qcow2", ["-o", "cluster_size=512"], "half.qcow2")
        direct = self.path("direct.img")
        shutil.copyfile(floppy, direct)
        run(DGSET, f"{direct}::/DIMGUARD.COM", *EDIT)
        raw = read(floppy)
        entry = entry_position(raw, b"DIMGUARDCOM")
        record = [p for p in differences(raw, read(direct)) if not entry <= p < entry + 32]
        self.assertGreater(record[-1] - record[0], 512, "the record in clusters apart")
        run("qemu-img", "snapshot", "-c", "snap1", image)
        for cluster in (entry // 512, record[0] // 512):
            source = self.path("cluster.bin")
            with open(source, "wb") as f:
                f.write(raw[cluster * 512:cluster * 512 + 512])
            run("qemu-io", "-f", "qcow2", "-c", f"write -s {source} {cluster * 512} 512", image)
        before = read(image)
        result = run(DGSET, f"{image}::/DIMGUARD.COM", *EDIT, check=False)
        self.assertNotEqual(result.returncode, 0, result)
        self.assertTrue(read(image) == before, "not a byte of the record written")
        snapshot = self.path("snapshot.raw")
        run("qemu-img", "convert", "-l", "snapshot.name=snap1", "-f", "qcow2", "-O", "raw", image, snapshot)
        self.assertTrue(read(snapshot) == raw)

    def check_refused(self, image, reason):
        target = f"{image}::1:/DIMGUARD.COM"
        before = read(image)
        result = run(DGSET, target, *EDIT, check=False)
        self.assertEqual(result.returncode, 255, result)
        self.assertTrue(result.stderr.startswith(OPEN_FAILED.format(target)), result.stderr)
        self.assertIn(reason, result.stderr)
        self.assertTrue(read(image) == before, "a refused image is left as it was")

    def test_refused_unchanged(self):
        def snapshot():
            image = self.convert(self.disk, "qcow2", [], "snap.qcow2")
            run("qemu-img", "snapshot", "-c", "snap1", image)
            return image

        def backing():
            base = self.convert(self.disk, "qcow2", [], "base.qcow2")
            top = self.path("top.qcow2")
            run("qemu-img", "create", "-f", "qcow2", "-b", base, "-F", "qcow2", top)
            return top

        def dirty():
            image = self.convert(self.disk, "qcow2", ["-o", "lazy_refcounts=on"], "dirty.qcow2")
            run("qemu-io", "-f", "qcow2", "-c", "write -P 0x5a 90M 64k", "-c", "abort", image, check=False)
            return image

        cases = [
            ("internal snapshot", snapshot, "shared with an internal snapshot"),
            ("backing file", backing, "qcow2 images with a backing file are not supported: qemu-img convert"),
            ("compressed", lambda: self.convert(self.disk, "qcow2", ["-c"], "packed.qcow2"),
             "compressed qcow2 clusters are not supported: qemu-img convert"),
            ("dirty", dirty, "dirty"),
            ("VHDX", lambda: self.convert(self.disk, "vhdx", [], "disk.vhdx"), "VHDX images are not supported"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                self.check_refused(make(), reason)


if __name__ == "__main__":
    DGSET, DGSETUP, MAKE_SAMPLE, LIST_IMAGE = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:])
