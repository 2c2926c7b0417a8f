#!/usr/bin/env python3
"""Disk images, measured side by side in one run (by hand, never a test):

1. the open's pass over the FAT against a plain read of its bytes, on a
   32 GiB FAT32 with 512-byte clusters (a sparse file);
2. an edit of DIMGUARD.COM there with dgset against mcopy out, dgset on
   the copy, mcopy back;
3. dgset on a 256 MiB DIMGUARD.COM inside an image with two FATs against
   the same file outside.

    bench/image_bench.py BUILD [SCRATCH]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run(*args):
    subprocess.run([str(a) for a in args], check=True, capture_output=True)


def best_of(count, *commands):
    """The shortest of count runs of the commands one after the other, in seconds."""
    best = None
    for _ in range(count):
        start = time.perf_counter()
        for command in commands:
            run(*command)
        took = time.perf_counter() - start
        best = took if best is None or took < best else best
    return best


def main():
    build = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix="image_bench.", dir=sys.argv[2] if len(sys.argv) > 2 else None)
    dgset = os.path.join(build, "platform/host/dgset")
    make_sample = [os.path.join(build, p) for p in ("tests/dgsetup_make_sample", "tools/dgsetup_make_sample",
                                                      "dgsetup_make_sample") if os.path.exists(os.path.join(build, p))]
    if not make_sample:
        make_sample = subprocess.run(["find", build, "-name", "dgsetup_make_sample", "-type", "f"],
                                     capture_output=True, text=True).stdout.split()
    make_sample = make_sample[0]
    fat_pass = os.path.join(build, "bench/dgsetup_fat_pass_bench")
    try:
        big = os.path.join(scratch, "fat32_32g.img")
        with open(big, "wb") as f:
            f.truncate(32 << 30)
        run("mkfs.fat", "-F", "32", "-s", "1", big)
        sample = os.path.join(scratch, "sample.com")
        run(make_sample, sample, "--size", 8000, "--offset", 5000)
        run("mcopy", "-i", big, sample, "::/DIMGUARD.COM")
        print(subprocess.run([fat_pass, big], check=True, capture_output=True, text=True).stdout.strip())

        edit = best_of(3, [dgset, big + "::/DIMGUARD.COM", "delay=5"])
        listing = best_of(3, [dgset, big + "::/DIMGUARD.COM"])
        copy = os.path.join(scratch, "copy.com")
        round_trip = best_of(3, ["mcopy", "-n", "-i", big, "::/DIMGUARD.COM", copy], [dgset, copy, "delay=6"],
                             ["mcopy", "-o", "-i", big, copy, "::/DIMGUARD.COM"])
        print(f"32 GiB FAT32, 512-byte clusters: dgset IMAGE::PATH {edit * 1000:.0f} ms (shown only: "
              f"{listing * 1000:.0f} ms), "
              f"mcopy out + dgset + mcopy back {round_trip * 1000:.0f} ms, ratio {edit / round_trip:.2f}")
        os.remove(big)

        image = os.path.join(scratch, "two_fats.img")
        with open(image, "wb") as f:
            f.truncate(300 << 20)
        run("mkfs.fat", "-F", "32", "-f", "2", image)
        large = os.path.join(scratch, "large.com")
        # The record near the end: the search reads the whole file.
        run(make_sample, large, "--size", 256 << 20, "--offset", (256 << 20) - 1000)
        run("mcopy", "-i", image, large, "::/DIMGUARD.COM")
        # Both files written anew in large blocks: how a file was written
        # (mcopy's small writes) changes how fast the kernel's cache hands
        # it out by twice as much as anything measured here.
        for path in (image, large):
            shutil.copyfile(path, path + ".copy")
            os.replace(path + ".copy", path)
        inside = best_of(5, [dgset, image + "::/DIMGUARD.COM", "delay=5"])
        outside = best_of(5, [dgset, large, "delay=5"])
        print(f"256 MiB DIMGUARD.COM, record at its end: inside an image with two FATs {inside * 1000:.0f} ms, "
              f"outside {outside * 1000:.0f} ms, ratio {inside / outside:.2f}")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
