#!/usr/bin/env python3
"""DIMGUARD.COM inside disk images made by the real tools (mtools,
dosfstools, sfdisk, qemu-img), edited by dgset as IMAGE::[N:]PATH.

Each good image: the file copied out with mcopy equals what dgset makes of
the same file outside; no byte of the image changes but the file's and its
directory entry's time, date and archive bit; fsck.fat -n says the same
before and after. Each damaged one is refused with its reason and left
unchanged.

    disk_image_test.py DGSET DGSETUP MAKE_SAMPLE LIST_IMAGE LOCK_HOLDER EXPECTED_TEXT PAUSED_SAVE
        [unittest options]
"""
import fcntl
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from fat_images import ACROSS, fragmented_floppy  # noqa: E402
import fat_images  # noqa: E402

DGSET = DGSETUP = MAKE_SAMPLE = LIST_IMAGE = LOCK_HOLDER = PAUSED_SAVE = None
IMAGE_NAMED_PLAIN = IMAGE_NAMED_PLAIN_NONE = IMAGE_NAMED_PLAIN_REFUSED = None  # expected_text's
MiB = 1024 * 1024
OPEN_FAILED = "Error! Can not find or error opening {}!"
NOBODY = 65534  # a user of no files of ours
IN_USE = {}  # by kind, the refusal's reason line (expected_text)
# Every field differs from what the edit writes, so the record's bytes
# change across its whole length.
SAMPLE_FIELDS = ["--delay", "100", "--keys", "0x1E61,0x3062,0x2E63", "--password", "2,3,4"]
EDIT = ["delay=9", "blank=X", "lock=Y", "toggle=Q", "password=AB12"]


def run(*args, check=True, **kwargs):
    return subprocess.run([str(a) for a in args], check=check, capture_output=True, text=True, **kwargs)


def make_sample(path, size, offset):
    run(MAKE_SAMPLE, path, "--size", size, "--offset", offset, *SAMPLE_FIELDS)
    # An old date and no archive bit, so the save's stamp shows.
    stamp = time.mktime((2001, 2, 3, 4, 5, 6, 0, 0, -1))
    os.utime(path, (stamp, stamp))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def entry_position(image, short_name, offset, size):
    """The one directory entry in the volume with this 8.3 name (11 bytes, padded)."""
    return fat_images.entry_position(read(image), short_name, offset, offset + size if size is not None else None)


def differences(before, after, chunk=65536):
    """The positions where the two differ, a chunk at a time."""
    for start in range(0, len(before), chunk):
        if before[start:start + chunk] != after[start:start + chunk]:
            yield from (p for p in range(start, min(start + chunk, len(before))) if before[p] != after[p])


def dos_stamp(entry):
    time_word, date_word = struct.unpack_from("<HH", entry, 22)
    return ((date_word >> 9) + 1980, date_word >> 5 & 15, date_word & 31,
            time_word >> 11, time_word >> 5 & 63, (time_word & 31) * 2)


def fsck(image, offset=0, size=None):
    """fsck.fat -n on the volume at offset (copied out: it takes no offset)."""
    with tempfile.NamedTemporaryFile() as volume:
        with open(image, "rb") as f:
            f.seek(offset)
            remaining = size if size is not None else os.path.getsize(image) - offset
            while remaining > 0:
                block = f.read(min(remaining, 4 * MiB))
                if not block:
                    break
                volume.write(block)
                remaining -= len(block)
        volume.flush()
        result = run("fsck.fat", "-n", volume.name, check=False)
        return result.returncode, result.stdout.replace(volume.name, "VOLUME")


# Programs that hold a file (sys.argv[1]) as others do, by how.
HOLDERS = {
    "open for reading": "f = open(sys.argv[1], 'rb')",
    "open for writing": "f = open(sys.argv[1], 'r+b')",
    # The descriptor closed again: the mapping alone holds the file.
    "mapped": "f = open(sys.argv[1], 'rb'); m = mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ); f.close()",
}


def holder(python, code):
    """A Python holder that says "held" once it holds the file, and holds it
    until its standard input ends."""
    return [python, "-c", f"import mmap, sys\n{code}\nprint('held', flush=True)\nsys.stdin.read()"]


def sfdisk(image, script):
    run("sfdisk", "--no-reread", "--no-tell-kernel", image, input=script)


def directory_cluster(data, short_name):
    """The first cluster of the one directory with this 8.3 name."""
    found = [p for p in range(0, len(data), 32) if data[p:p + 11] == short_name and data[p + 11] & 0x10]
    assert len(found) == 1, (short_name, found)
    return struct.unpack_from("<H", data, found[0] + 26)[0]


def write_fat12(data, fat_position, cluster, value):
    at = fat_position + cluster * 3 // 2
    pair = struct.unpack_from("<H", data, at)[0]
    pair = (pair & 0x000F) | value << 4 if cluster & 1 else (pair & 0xF000) | value
    struct.pack_into("<H", data, at, pair)


class Images(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="disk_image_test.")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def floppy(self, name, kilobytes):
        image = self.path(name)
        run("mformat", "-C", "-f", kilobytes, "-i", image, "::")
        return image

    def put(self, image, source, target, offset=0):
        run("mcopy", "-m", "-i", f"{image}@@{offset}", source, "::" + target)
        run("mattrib", "-a", "-i", f"{image}@@{offset}", "::" + target)

    def check_edit(self, image, name, inside, short_name, offset=0, size=None, spread=None, edit=EDIT, keys=None):
        """dgset on IMAGE::NAME (dgsetup, given keys) changes the file as
        outside and nothing else."""
        before = read(image)
        checked_before = fsck(image, offset, size)
        entry = entry_position(image, short_name, offset, size)

        plain = self.path("plain.com")
        run("mcopy", "-n", "-i", f"{image}@@{offset}", "::" + inside, plain)
        shutil.copyfile(plain, self.path("before.com"))
        program = DGSET if keys is None else DGSETUP
        outside = run(program, plain, *edit, input=keys)
        result = run(program, f"{image}::{name}", *edit, check=False, input=keys)
        self.assertEqual((result.returncode, result.stderr), (0, ""), result)
        self.assertEqual(result.stdout, outside.stdout, "shown as for the file outside")
        saved_at = time.localtime()

        out = self.path("out.com")
        run("mcopy", "-n", "-i", f"{image}@@{offset}", "::" + inside, out)
        self.assertEqual(read(out), read(plain), "the file inside as dgset makes it outside")

        after = read(image)
        self.assertEqual(len(after), len(before))
        outside_entry = [p for p in differences(before, after) if not entry <= p < entry + 32]
        changed_in_plain = sum(a != b for a, b in zip(read(out), read(self.path("before.com"))))
        self.assertEqual(len(outside_entry), changed_in_plain, "only the record's bytes changed")
        if spread is not None:
            self.assertGreater(outside_entry[-1] - outside_entry[0], spread, "the record lies in clusters apart")
        old, new = before[entry:entry + 32], after[entry:entry + 32]
        self.assertEqual([k for k in range(32) if old[k] != new[k] and k not in (11, 22, 23, 24, 25)], [])
        self.assertEqual(new[11], old[11] | 0x20, "the archive bit set, no other attribute")
        stamp = dos_stamp(new)
        self.assertLess(abs(time.mktime(stamp + (0, 0, -1)) - time.mktime(saved_at)), 120, stamp)
        self.assertEqual(fsck(image, offset, size), checked_before)

    def check_refused(self, target, reason, program=None):
        """Refused as a file that can not be opened, the image unchanged;
        DGSET names the reason on a second line, DGSETUP does not."""
        image = target.split("::")[0]
        before = read(image) if os.path.exists(image) else None
        args = [DGSETUP, target] if program else [DGSET, target, *EDIT]
        result = run(*args, check=False, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 255, result)
        # DGSETUP's message rings the bell; DGSET's only on a terminal.
        message = OPEN_FAILED.format(target) + ("\n\a" if program else "\n")
        if program:
            self.assertEqual(result.stderr, message)
        else:
            self.assertTrue(result.stderr.startswith(message), result.stderr)
            self.assertIn(reason, result.stderr[len(message):])
            self.assertTrue(result.stderr.endswith("\n") and result.stderr.count("\n") == 2, result.stderr)
        if before is not None:
            self.assertEqual(read(image), before, "a refused image is left as it was")
        return result.stderr[len(message):]

    # ---- images edited ----------------------------------------------------

    def test_floppies(self):
        for kilobytes, cluster in (("360", 1024), ("1440", 512)):
            with self.subTest(kilobytes=kilobytes):
                image = self.floppy(f"f{kilobytes}.img", kilobytes)
                sample = self.path("sample.com")
                # The record across a cluster's end.
                make_sample(sample, 3 * cluster, cluster - ACROSS)
                run("mmd", "-i", image, "::/DOS")
                self.put(image, sample, "/DOS/DIMGUARD.COM")
                self.check_edit(image, "\\dos\\dimguard.com", "/DOS/DIMGUARD.COM", b"DIMGUARDCOM")

    def test_dgsetup_restores_inside_an_image(self):
        image = self.floppy("restore.img", "720")
        sample = self.path("sample.com")
        make_sample(sample, 5000, 2048 - ACROSS)
        self.put(image, sample, "/DIMGUARD.COM")
        self.check_edit(image, "/dimguard.com", "/DIMGUARD.COM", b"DIMGUARDCOM", edit=[], keys="r")

    def test_fragmented_over_twenty_clusters(self):
        image = self.path("frag.img")
        sample = self.path("sample.com")
        make_sample(sample, 20 * 512, 7 * 512 - ACROSS)
        fragmented_floppy(image, self.path("filler"), sample)
        self.check_edit(image, "/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM", spread=512)

    def test_chain_across_a_fat_sector_end(self):
        # FAT12 entry 341 lies in bytes 511 and 512 of the FAT: the file's
        # clusters 337 to 356 pass it.
        image = self.floppy("straddle.img", "1440")
        filler = self.path("filler")
        with open(filler, "wb") as f:
            f.write(b"\xF6" * 335 * 512)
        run("mcopy", "-i", image, filler, "::/FILLER.DAT")
        sample = self.path("sample.com")
        make_sample(sample, 20 * 512, (341 - 337) * 512 + 512 - ACROSS)
        self.put(image, sample, "/DIMGUARD.COM")
        self.check_edit(image, "/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM")

    def test_listing_a_floppy(self):
        image = self.plain_floppy()
        run("mmd", "-i", image, "::/DOS", "::/DOS/OLD")
        sample = self.path("sample.com")
        self.put(image, sample, "/DOS/OLD/dimguard.com")
        self.put(image, sample, "/DOS/OTHER.COM")
        # Only the whole 8.3 name counts, never its first eight letters.
        self.put(image, sample, "/DOS/DIMGUARD.EXE")
        self.put(image, sample, "/DIMGUARD.BAT")
        listed = run(LIST_IMAGE, image)
        self.assertEqual(sorted(listed.stdout.split()), [f"{image}::\\DIMGUARD.COM", f"{image}::\\DOS\\OLD\\DIMGUARD.COM"])
        self.assertEqual(run(LIST_IMAGE, self.path("none.img"), check=False).returncode, 255)

    def test_listing_a_large_tree(self):
        # A folder of 300 game folders, a copy in every tenth, and one 15
        # levels down.
        image = self.path("games.img")
        run("mkfs.fat", "-F", "16", "-C", image, 32 * 1024)
        games = [f"/GAMES/G{k:03d}" for k in range(300)]
        deep = ["/D" + "/D" * k for k in range(15)]
        run("mmd", "-i", image, "::/GAMES", *("::" + g for g in games), *("::" + d for d in deep))
        sample = self.path("sample.com")
        make_sample(sample, 1500, 600)
        placed = games[::10] + [deep[-1]]
        for folder in placed:
            run("mcopy", "-i", image, sample, f"::{folder}/DIMGUARD.COM")
        listed = run(LIST_IMAGE, image).stdout.split()
        self.assertEqual(sorted(listed), sorted(f"{image}::" + (f + "/DIMGUARD.COM").replace("/", "\\")
                                                for f in placed))
        self.assertEqual(run(DGSET, listed[0]).returncode, 0)

    def test_long_names(self):
        image = self.floppy_holding("long.img", ["/Screen Savers and Locks"],
                                    "/Screen Savers and Locks/DimGuard Program.com", 1000, 300)
        self.check_edit(image, "/screen savers and locks/DIMGUARD PROGRAM.COM",
                        "/Screen Savers and Locks/DimGuard Program.com", b"DIMGUA~1COM")

    def mbr_disk(self, name, megabytes, script, volumes):
        image = self.path(name)
        with open(image, "wb") as f:
            f.truncate(megabytes * MiB)
        sfdisk(image, script)
        for start, size, options in volumes:
            run("mkfs.fat", *options, "--offset", start // 512, image, size // 1024)
        return image

    def test_mbr_fat16(self):
        image = self.mbr_disk("disk32.img", 32, "label: dos\nstart=2048, type=0e\n",
                              [(MiB, 31 * MiB, ["-F", "16"])])
        sample = self.path("sample.com")
        make_sample(sample, 5000, 2048 - ACROSS)
        self.put(image, sample, "/DIMGUARD.COM", MiB)
        self.check_edit(image, "/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM", MiB, 31 * MiB)
        self.check_edit(image, "1:/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM", MiB, 31 * MiB,
                        edit=["defaults"])

    def test_fat32_primary_and_fat16_logical(self):
        # 300 MiB, sparse: FAT32 primary at 1 MiB (150 MiB), an extended
        # partition after it holding two FAT16 logical partitions, the
        # second's boot record placed by the first's.
        fifth, sixth = 311296 * 512, 518144 * 512
        script = ("label: dos\nstart=2048, size=150MiB, type=0c\nstart=309248, type=05\n"
                  "start=311296, size=100MiB, type=06\nstart=518144, type=06\n")
        image = self.mbr_disk("disk300.img", 300, script, [(MiB, 150 * MiB, ["-F", "32", "-s", "1"]),
                                                           (fifth, 100 * MiB, ["-F", "16"]),
                                                           (sixth, 300 * MiB - sixth, ["-F", "16"])])
        sample = self.path("sample.com")
        make_sample(sample, 9000, 4096 - ACROSS)
        self.put(image, sample, "/DIMGUARD.COM", MiB)
        for at in (fifth, sixth):
            run("mmd", "-i", f"{image}@@{at}", "::/UTIL")
            self.put(image, sample, "/UTIL/DIMGUARD.COM", at)
        self.assertLess(os.stat(image).st_blocks * 512, 100 * MiB, "sparse")
        self.check_edit(image, "1:/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM", MiB, 150 * MiB)
        self.check_edit(image, "5:/util/dimguard.com", "/UTIL/DIMGUARD.COM", b"DIMGUARDCOM", fifth, 100 * MiB)
        self.check_edit(image, "6:/util/dimguard.com", "/UTIL/DIMGUARD.COM", b"DIMGUARDCOM", sixth, 300 * MiB - sixth)
        reason = self.check_refused(f"{image}::/DIMGUARD.COM", "several FAT partitions")
        self.assertIn("(1 5 6)", reason)
        listed = run(LIST_IMAGE, image)
        self.assertEqual(listed.stdout.split("\n"), [f"{image}::1:\\DIMGUARD.COM", f"{image}::5:\\UTIL\\DIMGUARD.COM",
                                                       f"{image}::6:\\UTIL\\DIMGUARD.COM", ""])
        for name in listed.stdout.split():
            self.assertEqual(run(DGSET, name).returncode, 0, "each name listed opens")
        self.check_refused(f"{image}::7:/DIMGUARD.COM", "partition 7 not found")

    def test_4096_byte_sectors(self):
        image = self.path("big_sectors.img")
        run("mkfs.fat", "-S", "4096", "-C", image, "16384")
        sample = self.path("sample.com")
        make_sample(sample, 20000, 4096 * 3 - ACROSS)
        self.put(image, sample, "/DIMGUARD.COM")
        self.check_edit(image, "/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM")

    def test_fixed_vhd(self):
        raw = self.mbr_disk("raw.img", 32, "label: dos\nstart=2048, type=06\n",
                            [(MiB, 31 * MiB, ["-F", "16", "-g", "16/63"])])
        image = self.path("disk.vhd")
        run("qemu-img", "convert", "-f", "raw", "-O", "vpc", "-o", "subformat=fixed,force_size=on", raw, image)
        self.assertEqual(read(image)[-512:-504], b"conectix")
        sample = self.path("sample.com")
        make_sample(sample, 3000, 1000)
        self.put(image, sample, "/DIMGUARD.COM", MiB)
        self.check_edit(image, "/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM", MiB, 31 * MiB)
        # A footer whose checksum fails is no footer to trust: neither the
        # disk's size nor its type is known.
        size = os.path.getsize(image)
        damaged = self.damaged(image, lambda data: data.__setitem__(size - 512 + 28, data[size - 512 + 28] ^ 1),
                               "footer.vhd")
        self.check_refused(f"{damaged}::/DIMGUARD.COM", "VHD footer is damaged")

    # ---- images refused -----------------------------------------------------

    def floppy_holding(self, name, directories, target, size=1500, offset=600):
        """A 1.44M floppy with those directories and a sample copied in as target."""
        image = self.floppy(name, "1440")
        sample = self.path("sample.com")
        make_sample(sample, size, offset)
        if directories:
            run("mmd", "-i", image, *("::" + d for d in directories))
        self.put(image, sample, target)
        return image

    def plain_floppy(self):
        """A 1.44M floppy holding a 3-cluster DIMGUARD.COM at clusters 2-4."""
        return self.floppy_holding("plain.img", [], "/DIMGUARD.COM")

    def small_file(self, image, target, size=100):
        """A file of size bytes copied in as target; its path outside."""
        other = self.path("other.com")
        with open(other, "wb") as f:
            f.write(b"\x90" * size)
        run("mcopy", "-o", "-i", image, other, "::" + target)
        return other

    def damaged(self, image, change, name):
        data = bytearray(read(image))
        change(data)
        damaged = self.path(name)
        with open(damaged, "wb") as f:
            f.write(data)
        return damaged

    def test_damaged_floppies_refused(self):
        image = self.plain_floppy()
        self.small_file(image, "/OTHER.COM")
        other_entry = entry_position(image, b"OTHER   COM", 0, None)
        fats = (512, 512 + 9 * 512)

        def entries(*pairs, copies=fats):
            def change(data):
                for fat in copies:
                    for cluster, value in pairs:
                        write_fat12(data, fat, cluster, value)
            return change

        def set_word(at, value):
            def change(data):
                struct.pack_into("<H", data, at, value)
            return change

        def set_byte(at, value):
            def change(data):
                data[at] = value
            return change

        cases = [
            ("loops", entries((3, 2)), "loops"),
            ("free", entries((3, 0)), "free cluster"),
            ("bad", entries((3, 0xFF7)), "bad cluster"),
            ("short", entries((3, 0xFFF)), "shorter than the file"),
            ("long", entries((4, 5), (5, 0xFFF)), "longer than the file"),
            ("breaks", entries((3, 0xF00)), "breaks"),
            ("cross", entries((5, 6), (6, 3)), "cross-linked"),
            ("shared", set_word(other_entry + 26, 3), "cross-linked"),
            ("mirror", entries((4, 5), (5, 0xFFF), copies=fats[1:]), "FAT copies disagree"),
            ("dirty", set_byte(37, 1), "not closed cleanly or in use, check it first"),
            ("no_fat", lambda data: data.__setitem__(slice(0, 512), bytes(512)), "no FAT"),
        ]
        for name, change, reason in cases:
            with self.subTest(name):
                damaged = self.damaged(image, change, name + ".img")
                self.check_refused(damaged + "::/DIMGUARD.COM", reason)
                listed = run(LIST_IMAGE, damaged, check=False)
                self.assertEqual((listed.returncode, listed.stdout), (255, ""), "listing a damaged image is refused")
                self.assertIn(reason, listed.stderr)

    def test_paths_refused(self):
        image = self.plain_floppy()
        run("mmd", "-i", image, "::/DOS")
        run("mlabel", "-i", image, "::MYDISK")
        cases = [
            ("/NOTHERE.COM", "/NOTHERE.COM not found"),
            ("/NODIR/DIMGUARD.COM", "/NODIR not found"),
            ("/DIMGUARD.COM/X", "/DIMGUARD.COM is not a directory"),
            ("/DOS", "/DOS is a directory"),
            ("/", "root directory"),
            ("/MYDISK", "/MYDISK is the volume label"),
            ("3:/DIMGUARD.COM", "partition 3 not found"),
            ("12:/DIMGUARD.COM", "partition 12 not found"),
        ]
        for path, reason in cases:
            with self.subTest(path):
                self.check_refused(f"{image}::{path}", reason)
        with self.subTest("DGSETUP"):
            self.check_refused(f"{image}::/NOTHERE.COM", None, DGSETUP)
        missing = self.path("missing.img")
        self.assertIn("the image is missing", self.check_refused(f"{missing}::/DIMGUARD.COM", "missing"))

    def test_disks_refused(self):
        image = self.mbr_disk("disk32.img", 32, "label: dos\nstart=2048, type=0e\n",
                              [(MiB, 31 * MiB, ["-F", "16"])])
        sample = self.path("sample.com")
        make_sample(sample, 1500, 600)
        self.put(image, sample, "/DIMGUARD.COM", MiB)

        def fat16_not_clean(data):
            # Entry 1 of both FATs: its clean bit (15) clear.
            fat = MiB + struct.unpack_from("<H", data, MiB + 14)[0] * 512
            fat_bytes = struct.unpack_from("<H", data, MiB + 22)[0] * 512
            for copy in (fat, fat + fat_bytes):
                struct.pack_into("<H", data, copy + 2, struct.unpack_from("<H", data, copy + 2)[0] & 0x7FFF)

        dirty = self.damaged(image, fat16_not_clean, "dirty16.img")
        self.check_refused(f"{dirty}::/DIMGUARD.COM", "not closed cleanly or in use, check it first")
        linux = self.damaged(image, lambda data: data.__setitem__(446 + 4, 0x83), "linux.img")
        self.check_refused(f"{linux}::/DIMGUARD.COM", "no FAT partition")
        self.check_refused(f"{linux}::1:/DIMGUARD.COM", "partition 1 is not a FAT partition")

        gpt = self.path("gpt.img")
        with open(gpt, "wb") as f:
            f.truncate(32 * MiB)
        sfdisk(gpt, "label: gpt\nstart=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n")
        self.check_refused(f"{gpt}::/DIMGUARD.COM", "GPT disks are not supported")
        # The growing formats read are tested in container_edit_test.py.
        for format, options, reason in (("vhdx", [], "VHDX"), ("qed", [], "QED")):
            with self.subTest(format):
                converted = self.path("disk." + format)
                run("qemu-img", "convert", "-f", "raw", "-O", format, *options, image, converted)
                said = self.check_refused(f"{converted}::/DIMGUARD.COM", "not supported")
                self.assertIn(reason, said)
                self.assertIn("qemu-img convert -O raw", said, "the way to an image that is read")

        # The FAT32 layout mkfs.fat makes on 32 MiB with 4 KiB clusters has
        # too few clusters for FAT32: readers guess differently.
        ambiguous = self.path("ambiguous.img")
        run("mkfs.fat", "-F", "32", "-s", "8", "-C", ambiguous, 32 * 1024)
        self.check_refused(f"{ambiguous}::/DIMGUARD.COM", "ambiguous")

    def test_image_in_use_refused(self):
        image = self.plain_floppy()
        # The locks a running QEMU holds: shared, on bytes 100-101 and 201.
        with open(image, "rb") as holder:
            for start, length in ((100, 2), (201, 1)):
                fcntl.fcntl(holder, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_RDLCK, 0, start, length, 0))
            self.refused_while(f"{image}::/DIMGUARD.COM", IN_USE["emulator"])
        result = run(DGSET, f"{image}::/DIMGUARD.COM", "delay=3", check=False)
        self.assertEqual(result.returncode, 0, "free again once the emulator is gone")

    # ---- a save that a signal meets --------------------------------------------

    def test_signal_between_the_writes_leaves_the_whole_record(self):
        """The record across two clusters apart is two writes: Ctrl-C, a
        hangup or TERM sent between them acts only once the save is whole."""
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                image = self.path("frag.img")
                sample = self.path("sample.com")
                make_sample(sample, 20 * 512, 7 * 512 - ACROSS)
                fragmented_floppy(image, self.path("filler"), sample)
                outside = self.path("outside.com")
                shutil.copyfile(sample, outside)
                run(DGSET, outside, "defaults")
                # Both pieces change: half a record would show.
                record = 7 * 512 - ACROSS
                for piece in (slice(record, record + ACROSS), slice(record + ACROSS, record + 73)):
                    self.assertNotEqual(read(outside)[piece], read(sample)[piece])
                saver = subprocess.Popen([PAUSED_SAVE, f"{image}::/DIMGUARD.COM"], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, text=True)
                self.assertEqual(saver.stdout.readline(), "paused\n", "stopped between the writes")
                saver.send_signal(number)
                try:
                    saver.stdin.write("go on\n")
                    saver.stdin.close()
                except BrokenPipeError:
                    pass  # it died at the signal
                self.assertEqual(saver.wait(), -number, "the signal acts, after the save")
                inside = self.path("inside.com")
                run("mcopy", "-n", "-i", image, "::/DIMGUARD.COM", inside)
                self.assertEqual(read(inside), read(outside), "the whole new record")

    def test_lease_held_through_the_save(self):
        """While the save writes, a new opener of the image waits for it: an
        open that may not wait is refused at once (the lease), and goes
        through once the save is done."""
        image = self.plain_floppy()
        saver = subprocess.Popen([PAUSED_SAVE, f"{image}::/DIMGUARD.COM"], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(saver.wait)
        self.assertEqual(saver.stdout.readline(), "paused\n")
        with self.assertRaises(BlockingIOError):
            os.close(os.open(image, os.O_RDONLY | os.O_NONBLOCK))
        saver.stdin.write("go on\n")
        saver.stdin.close()
        self.assertEqual(saver.wait(), 0)
        os.close(os.open(image, os.O_RDONLY | os.O_NONBLOCK))

    # ---- a disk image named as a plain file ----------------------------------

    def test_disk_image_named_as_a_plain_file_names_the_files_inside(self):
        """The plain search would edit the first copy of the record in the
        image's bytes (here a deleted one's): refused, with the names to use."""
        floppy = self.floppy("floppy.img", "1440")
        sample = self.path("sample.com")
        make_sample(sample, 1500, 600)
        run("mmd", "-i", floppy, "::/DOS")
        self.put(floppy, sample, "/OLD.COM")
        run("mdel", "-i", floppy, "::/OLD.COM")
        self.put(floppy, sample, "/DOS/DIMGUARD.COM")
        self.put(floppy, sample, "/DIMGUARD.COM")
        disk = self.mbr_disk("disk.img", 32, "label: dos\nstart=2048, type=06\n",
                             [(MiB, 31 * MiB, ["-F", "16", "-g", "16/63"])])
        self.put(disk, sample, "/DIMGUARD.COM", MiB)
        vhd = self.path("disk.vhd")
        run("qemu-img", "convert", "-f", "raw", "-O", "vpc", "-o", "subformat=fixed,force_size=on", disk, vhd)
        dynamic = self.path("dynamic.vhd")
        run("qemu-img", "convert", "-f", "raw", "-O", "vpc", disk, dynamic)
        qcow2 = self.path("disk.qcow2")
        run("qemu-img", "convert", "-f", "raw", "-O", "qcow2", disk, qcow2)
        empty = self.floppy("empty.img", "720")
        dirty = self.damaged(floppy, lambda data: data.__setitem__(37, 1), "dirty.img")
        cases = [
            (floppy, IMAGE_NAMED_PLAIN + f"{floppy}::\\DIMGUARD.COM\n{floppy}::\\DOS\\DIMGUARD.COM\n"),
            (disk, IMAGE_NAMED_PLAIN + f"{disk}::1:\\DIMGUARD.COM\n"),
            (vhd, IMAGE_NAMED_PLAIN + f"{vhd}::1:\\DIMGUARD.COM\n"),
            (dynamic, IMAGE_NAMED_PLAIN + f"{dynamic}::1:\\DIMGUARD.COM\n"),
            (qcow2, IMAGE_NAMED_PLAIN + f"{qcow2}::1:\\DIMGUARD.COM\n"),
            (empty, IMAGE_NAMED_PLAIN_NONE),
            (dirty, IMAGE_NAMED_PLAIN_REFUSED + "not closed cleanly or in use, check it first\n"),
        ]
        for image, reason in cases:
            for program in (DGSET, DGSETUP):
                with self.subTest(os.path.basename(image), program=os.path.basename(program)):
                    before = read(image)
                    result = run(program, image, *(EDIT if program == DGSET else []), check=False,
                                 stdin=subprocess.DEVNULL)
                    bell = "\a" if program == DGSETUP else ""
                    self.assertEqual((result.returncode, result.stderr),
                                     (255, OPEN_FAILED.format(image) + "\n" + bell + reason))
                    self.assertEqual(read(image), before, "nothing written")
        for name in (f"{floppy}::\\DIMGUARD.COM", f"{floppy}::\\DOS\\DIMGUARD.COM", f"{vhd}::1:\\DIMGUARD.COM",
                     f"{dynamic}::1:\\DIMGUARD.COM", f"{qcow2}::1:\\DIMGUARD.COM"):
            self.assertEqual(run(DGSET, name).returncode, 0, "each name offered opens")

    def test_programs_that_only_look_like_images_open_as_files(self):
        """A DOS program's bytes may end a sector in 55 AA or hold what looks
        like a boot sector or a footer: it is the file it is, and edited."""
        boot = read(self.floppy("boot.img", "1440"))[:512]

        def boot_sector(data):
            data[:512] = boot  # a floppy's whole volume would not fit the file

        def partition_past_the_end(data):
            # FAT16 from sector 1, which the file holds, for 32 MiB, which it does not.
            data[446:462] = struct.pack("<BBHBBHII", 0x80, 0, 0, 0x06, 0, 0, 1, 65536)
            data[510:512] = b"\x55\xAA"

        def bad_footer(data):
            data[-512:] = b"conectix" + bytes(56) + b"\x12\x34\x56\x78" + bytes(444)

        cases = [
            ("55 AA", lambda data: data.__setitem__(slice(510, 512), b"\x55\xAA")),
            ("boot sector", boot_sector),
            ("partition past the end", partition_past_the_end),
            ("VHD footer, checksum wrong", bad_footer),
        ]
        for name, change in cases:
            with self.subTest(name):
                sample = self.path("sample.com")
                make_sample(sample, 3000, 1500)
                program = self.damaged(sample, change, "DIMGUARD.COM")
                self.assertEqual(run(DGSET, program, "delay=9").returncode, 0)
                self.assertIn("delay=9\n", run(DGSET, program).stdout)
                listed = run(LIST_IMAGE, program, check=False)
                self.assertEqual((listed.returncode, listed.stderr.split("\n")[1].lstrip("\a")), (255, "no FAT file system found"),
                                 "the page's look into it finds no image")

    # ---- in use by anyone -----------------------------------------------------

    def refused_while(self, target, reason, run_as=None):
        """dgset on target refused with reason, the image unchanged."""
        image = target.split("::")[0]
        before = read(image)
        result = run(*(run_as or [DGSET]), target, "delay=3", check=False)
        self.assertEqual(result.returncode, 255, result)
        self.assertEqual(result.stderr.split("\n")[1:], [reason, ""], result)
        self.assertEqual(read(image), before, "an image in use is left as it was")

    def hold(self, command, image, user=None):
        """A process holding the image as command does (it says so once it
        does), until its standard input ends."""
        holder = subprocess.Popen(command + [image], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                  user=user, group=user, extra_groups=[] if user is not None else None)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), "held\n")
        return holder

    def test_image_open_in_another_program_refused(self):
        image = self.plain_floppy()
        target = f"{image}::/DIMGUARD.COM"
        commands = {name: holder(sys.executable, code) for name, code in HOLDERS.items()}
        commands["a C program's fopen"] = [LOCK_HOLDER, "--open"]
        # Python's mmap keeps a descriptor of its own: this holds the mapping alone.
        commands["mapped, no descriptor"] = [LOCK_HOLDER, "--map"]
        for name, command in commands.items():
            with self.subTest(name):
                held = self.hold(command, image)
                self.refused_while(target, IN_USE["open"])
                held.stdin.close()
                held.wait()
        self.assertEqual(run(DGSET, target, "delay=3").returncode, 0, "free again once the holder is gone")

    def test_save_meets_a_holder_that_came_after_the_open(self):
        """DGSETUP in its menu, then the image opened elsewhere: the save is
        refused, naming why, and the image is left as it was."""
        image = self.plain_floppy()
        before = read(image)
        dgsetup = subprocess.Popen([DGSETUP, f"{image}::/DIMGUARD.COM"], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(dgsetup.wait)
        menu = b""
        while b"uit" not in menu:  # the main menu's last word, Quit
            got = dgsetup.stdout.read1(4096)
            self.assertTrue(got, "DGSETUP ended before its menu")
            menu += got
        held = self.hold(holder(sys.executable, HOLDERS["open for reading"]), image)
        _, errors = dgsetup.communicate(b"r")  # restore the defaults and save
        held.stdin.close()
        held.wait()
        message = f"Error! Can not write {image}::/DIMGUARD.COM!\n\a" + IN_USE["open"] + "\n"
        self.assertEqual((dgsetup.returncode, errors.decode()), (255, message))
        self.assertEqual(read(image), before)

    def test_image_mounted_in_dosbox_refused(self):
        """DOSBox keeps a mounted image open for writing and takes no lock."""
        image = self.plain_floppy()
        config = self.path("dosbox.conf")
        with open(config, "w") as f:
            f.write("[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n")
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=self.dir)
        dosbox = subprocess.Popen(["dosbox", "-conf", config, "-c", f"imgmount a {image} -t floppy"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=environment, cwd=self.dir)
        try:
            # Mounted once its descriptor on the image is there.
            fd_folder = f"/proc/{dosbox.pid}/fd"
            while dosbox.poll() is None and not any(
                    os.path.realpath(os.path.join(fd_folder, fd)) == os.path.realpath(image)
                    for fd in os.listdir(fd_folder)):
                time.sleep(0.05)
            self.assertIsNone(dosbox.poll(), "DOSBox ended before it mounted the image")
            self.refused_while(f"{image}::/DIMGUARD.COM", IN_USE["open"])
        finally:
            dosbox.kill()
            dosbox.wait()
        self.assertEqual(run(DGSET, f"{image}::/DIMGUARD.COM", "delay=3").returncode, 0)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_in_use_as_a_user_without_the_lease(self):
        """A user who may not take the lease (not the image's owner) finds a
        holder of their own through /proc; where /proc can not tell (root's
        processes), the image is refused as one that may be in use."""
        os.chmod(self.dir, 0o755)
        # Copies the other user may run: the build folder may be closed to them.
        program, holder_program = self.path("dgset"), self.path("lock_holder")
        shutil.copy(DGSET, program)
        shutil.copy(LOCK_HOLDER, holder_program)
        as_nobody = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", program]
        image = self.plain_floppy()
        os.chmod(image, 0o666)
        target = f"{image}::/DIMGUARD.COM"
        self.refused_while(target, IN_USE["cannot tell"], as_nobody)
        commands = {"open": [holder_program, "--open"], "mapped": [holder_program, "--map"]}
        for name, command in commands.items():
            with self.subTest(name):
                held = self.hold(command, image, user=NOBODY)
                self.refused_while(target, IN_USE["open"], as_nobody)
                held.stdin.close()
                held.wait()
        # In a PID namespace of its own (a container) /proc shows only its
        # own processes: a holder outside is not seen, so it can not tell.
        held = self.hold([holder_program, "--open"], image)
        self.refused_while(target, IN_USE["cannot tell"], ["unshare", "--pid", "--fork", "--mount-proc"] + as_nobody)
        held.stdin.close()
        held.wait()
        # The owner takes the lease, root or not.
        os.chown(image, NOBODY, NOBODY)
        result = run(*as_nobody, target, "delay=3", check=False)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
    def test_names_inside(self):
        sample = self.path("sample.com")
        make_sample(sample, 1500, 600)
        cases = [
            # After "::" the word is a path: "=" is a letter there.
            ("/A=B/DIMGUARD.COM", "/a=b/dimguard.com"),
            # 8.3 names hold CP437, upper-cased by its own letter pairs.
            ("/ÄRGER/DIMGUARD.COM", "/ärger/dimguard.com"),
            # Long names match case-blind by Unicode's case folding.
            ("/Программы/Dimguard.com", "/ПРОГРАММЫ/DIMGUARD.COM"),
            ("/Spiele/Übel Lösung.com", "/SPIELE/übel lösung.COM"),
        ]
        for k, (inside, typed) in enumerate(cases):
            with self.subTest(typed):
                image = self.floppy(f"names{k}.img", "1440")
                run("mmd", "-i", image, "::" + inside.rsplit("/", 1)[0])
                self.put(image, sample, inside)
                data = read(image)
                # The one file's 8.3 name, whatever mtools made of it.
                short_name, = [data[p:p + 11] for p in range(0, len(data), 32)
                               if data[p + 8:p + 11] == b"COM" and data[p + 11] & 0x18 == 0 and data[p] != 0xE5]
                self.check_edit(image, typed, inside, short_name, edit=["delay=7"])
        # The last "::" ends the image's name: a Linux name may hold one.
        odd = self.path("odd::disk.img")
        shutil.copyfile(self.path("names0.img"), odd)
        result = run(DGSET, odd + "::/A=B/DIMGUARD.COM", check=False)
        self.assertEqual(result.returncode, 0, result)

    def test_ambiguous_names_refused(self):
        image = self.plain_floppy()
        # A long name that reads as the other's 8.3 name once its last letter is changed.
        other = self.small_file(image, "/Dimguard.coX")
        data = bytearray(read(image))
        piece = entry_position(image, b"DIMGUARDCOX", 0, None) - 32
        self.assertEqual(data[piece + 28:piece + 30], b"X\0")
        data[piece + 28] = ord("m")
        long_name = self.damaged(image, lambda d: d.__setitem__(slice(0, len(d)), data), "long.img")
        # Two equal 8.3 names.
        run("mcopy", "-i", image, other, "::/OTHER.COM")
        twice = self.damaged(image, lambda d: d.__setitem__(slice(entry_position(image, b"OTHER   COM", 0, None),
                                                                    entry_position(image, b"OTHER   COM", 0, None) + 11),
                                                              b"DIMGUARDCOM"), "twice.img")
        for damaged in (long_name, twice):
            with self.subTest(damaged):
                self.assertIn("ambiguous", self.check_refused(damaged + "::/DIMGUARD.COM", "/DIMGUARD.COM is ambiguous"))
                listed = run(LIST_IMAGE, damaged)
                self.assertEqual(listed.stdout, "", "a name that may open another entry is not offered")

    def test_shared_clusters_refused(self):
        """Whatever fsck.fat calls shared clusters, anywhere on the volume,
        with the file or with a directory on the way to it."""
        image = self.floppy_holding("shared.img", ["/DOS", "/GAMES", "/GAMES/OLD"], "/DOS/DIMGUARD.COM")
        self.small_file(image, "/GAMES/OLD/OTHER.COM", 1000)
        data = read(image)
        fat = 512
        dos = directory_cluster(data, b"DOS        ")
        file_entry = entry_position(image, b"DIMGUARDCOM", 0, None)
        first = struct.unpack_from("<H", data, file_entry + 26)[0]
        other_entry = entry_position(image, b"OTHER   COM", 0, None)
        other_first = struct.unpack_from("<H", data, other_entry + 26)[0]
        last = 2847 + 1  # the volume's last cluster

        def points(at, value, clusters=None):
            # The other file's size follows its new chain, so that fsck
            # sees one chain running into another, not a chain too long.
            def change(d):
                for copy in (fat, fat + 9 * 512):
                    write_fat12(d, copy, at, value)
                if clusters is not None:
                    struct.pack_into("<I", d, other_entry + 28, clusters * 512)
            return change

        def starts(cluster):
            return lambda d: struct.pack_into("<H", d, other_entry + 26, cluster)

        def through_last(d):
            # The other file's second cluster moved to the volume's last,
            # which then runs into the file's second.
            points(other_first, last, 4)(d)
            points(last, first + 1)(d)

        cases = [
            ("another directory's file starts inside the file", starts(first + 1)),
            ("a file starts on the directory on the way", starts(dos)),
            ("a chain from elsewhere runs into the file", points(other_first + 1, first + 2, 3)),
            ("a chain from elsewhere runs into the directory on the way", points(other_first + 1, dos, 3)),
            ("the volume's last cluster runs into the file", through_last),
        ]
        for name, change in cases:
            with self.subTest(name):
                damaged = self.damaged(image, change, "shared_case.img")
                self.assertIn("share clusters", fsck(damaged)[1])
                self.assertIn("cross-linked", self.check_refused(damaged + "::/DOS/DIMGUARD.COM", "shared"))
                listed = run(LIST_IMAGE, damaged, check=False)
                self.assertEqual((listed.returncode, listed.stdout), (255, ""))

    def test_directory_on_the_way_checked_whole(self):
        # /DOS holds the file first and 30 more after it: three clusters.
        image = self.floppy_holding("way.img", ["/DOS"], "/DOS/DIMGUARD.COM")
        for k in range(30):
            self.small_file(image, f"/DOS/F{k:02d}.TXT", 10)
        data = read(image)
        dos = directory_cluster(data, b"DOS        ")
        fat = 512

        def fat12(cluster):
            pair = struct.unpack_from("<H", data, fat + cluster * 3 // 2)[0]
            return pair >> 4 if cluster & 1 else pair & 0xFFF

        # The directory's last cluster: the entry that ends it lies there,
        # so finding the file never reads its FAT entry.
        last = dos
        while fat12(last) < 0xFF8:
            last = fat12(last)
        self.assertNotEqual(last, dos, "the directory spans clusters")
        for value, reason in ((0, "free cluster"), (0xFF7, "bad cluster"), (dos, "loops")):
            with self.subTest(reason):
                damaged = self.damaged(image, lambda d: [write_fat12(d, copy, last, value)
                                                         for copy in (fat, fat + 9 * 512)], "way_case.img")
                self.assertIn(reason, self.check_refused(damaged + "::/DOS/DIMGUARD.COM", "directory"))

    def test_other_volume_kinds_named(self):
        for tool, options, reason in (("mkfs.exfat", [], "exFAT volumes are not supported"),
                                      ("mkfs.ntfs", ["-F", "-Q", "-q"], "NTFS volumes are not supported")):
            with self.subTest(tool):
                image = self.path(tool + ".img")
                with open(image, "wb") as f:
                    f.truncate(32 * MiB)
                run(tool, *options, image)
                self.check_refused(image + "::/DIMGUARD.COM", reason)

    def test_overlapping_partitions_refused(self):
        image = self.mbr_disk("overlap.img", 32, "label: dos\nstart=2048, size=20MiB, type=0e\nstart=43008, type=0e\n",
                              [(MiB, 20 * MiB, ["-F", "16"])])
        # The second partition moved to start inside the first.
        damaged = self.damaged(image, lambda d: struct.pack_into("<I", d, 446 + 16 + 8, 4096), "overlap2.img")
        self.check_refused(damaged + "::1:/DIMGUARD.COM", "partitions overlap")

    def test_third_logical_partition_in_an_85h_extended_one(self):
        # Linux's own extended type; each boot record after the first is
        # placed relative to the extended partition, not to the one before.
        script = ("label: dos\nstart=2048, type=85\nstart=4096, size=16MiB, type=06\n"
                  "start=38912, size=16MiB, type=06\nstart=73728, type=06\n")
        starts = (4096 * 512, 38912 * 512, 73728 * 512)
        image = self.mbr_disk("logical.img", 64, script, [(at, 16 * MiB, ["-F", "16"]) for at in starts[:2]] +
                              [(starts[2], 64 * MiB - starts[2], ["-F", "16"])])
        sample = self.path("sample.com")
        make_sample(sample, 3000, 1000)
        self.put(image, sample, "/DIMGUARD.COM", starts[2])
        self.check_edit(image, "7:/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM", starts[2], 64 * MiB - starts[2])
        self.assertEqual(run(LIST_IMAGE, image).stdout, f"{image}::7:\\DIMGUARD.COM\n")

    def test_fat32_file_above_cluster_65535(self):
        image = self.path("fat32.img")
        run("mkfs.fat", "-F", "32", "-s", "1", "-C", image, 64 * 1024)
        filler = self.path("filler")
        with open(filler, "wb") as f:
            f.truncate(70000 * 512)
        run("mcopy", "-i", image, filler, "::/FILLER.DAT")
        sample = self.path("sample.com")
        make_sample(sample, 3000, 512 - ACROSS)
        self.put(image, sample, "/DIMGUARD.COM")
        entry = entry_position(image, b"DIMGUARDCOM", 0, None)
        self.assertGreater(struct.unpack_from("<H", read(image), entry + 20)[0], 0, "a first cluster above 65535")
        self.check_edit(image, "/DIMGUARD.COM", "/DIMGUARD.COM", b"DIMGUARDCOM")

    def test_fat32_not_closed_cleanly_refused(self):
        image = self.path("fat32_clean.img")
        run("mkfs.fat", "-F", "32", "-s", "1", "-C", image, 40 * 1024)
        sample = self.path("sample.com")
        make_sample(sample, 1500, 600)
        self.put(image, sample, "/DIMGUARD.COM")
        data = read(image)
        fat = struct.unpack_from("<H", data, 14)[0] * 512
        fat_bytes = struct.unpack_from("<I", data, 36)[0] * 512

        def entry_one_dirty(d):
            # FAT entry 1's bit 27 clear in both copies: still in use.
            for copy in (fat, fat + fat_bytes):
                struct.pack_into("<I", d, copy + 4, struct.unpack_from("<I", d, copy + 4)[0] & ~0x08000000)

        for name, change in (("boot sector flag", lambda d: d.__setitem__(65, d[65] | 1)),
                             ("FAT entry 1", entry_one_dirty)):
            with self.subTest(name):
                damaged = self.damaged(image, change, "dirty32.img")
                self.assertEqual(fsck(damaged)[0], 1, "fsck.fat -n sees it too")
                self.check_refused(damaged + "::/DIMGUARD.COM", "not closed cleanly")
        self.assertEqual(run(DGSET, image + "::/DIMGUARD.COM", "delay=3", check=False).returncode, 0)

    def test_read_only(self):
        image = self.plain_floppy()
        run("mattrib", "+r", "-i", image, "::/DIMGUARD.COM")
        said = self.check_refused(f"{image}::/DIMGUARD.COM", "read-only")
        self.assertIn("the file is read-only: its settings can be shown, not changed", said)
        shown = run(DGSET, f"{image}::/DIMGUARD.COM")
        self.assertIn("delay=", shown.stdout)
        # The image itself only readable: listed, shown, never changed.
        image = self.plain_floppy()
        os.chmod(image, 0o444)
        self.assertEqual(run(LIST_IMAGE, image).stdout, f"{image}::\\DIMGUARD.COM\n")
        self.assertIn("delay=", run(DGSET, f"{image}::/DIMGUARD.COM").stdout)
        self.assertIn("the image is read-only", self.check_refused(f"{image}::/DIMGUARD.COM", "read-only"))

    def test_name_of_an_existing_file_is_that_file(self):
        sample = self.path("odd::name.com")
        make_sample(sample, 1000, 300)
        result = run(DGSET, sample, "delay=3", check=False)
        self.assertEqual(result.returncode, 0, result)


if __name__ == "__main__":
    DGSET, DGSETUP, MAKE_SAMPLE, LIST_IMAGE, LOCK_HOLDER, EXPECTED_TEXT, PAUSED_SAVE = sys.argv[1:8]
    for kind, text in (("emulator", "image-emulator-lock"), ("open", "image-open-elsewhere"),
                       ("cannot tell", "image-cannot-tell")):
        IN_USE[kind] = run(EXPECTED_TEXT, text).stdout.replace("\r\n", "\n").rstrip("\n")
    IMAGE_NAMED_PLAIN = run(EXPECTED_TEXT, "image-named-plain").stdout.replace("\r\n", "\n")
    IMAGE_NAMED_PLAIN_NONE = run(EXPECTED_TEXT, "image-named-plain-none").stdout.replace("\r\n", "\n")
    # The heading's start: a listing refused says its own reason after it.
    IMAGE_NAMED_PLAIN_REFUSED = IMAGE_NAMED_PLAIN[:IMAGE_NAMED_PLAIN.index(": ") + 2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[8:])
