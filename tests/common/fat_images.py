"""FAT floppies made by mtools for the tests that edit DIMGUARD.COM inside
a disk image: the Linux programs' and the page's."""
import subprocess

# The edit changes the record's bytes 51 to 65: a record this far before a
# cluster's end is written into both clusters.
ACROSS = 58


def mtools(*args):
    subprocess.run([str(a) for a in args], check=True, capture_output=True)


def fragmented_floppy(image, filler, sample):
    """A 1.44M floppy whose free clusters alternate with files (40 small
    files written, every other deleted), then sample copied in as
    /DIMGUARD.COM, without its archive bit, over every other cluster."""
    mtools("mformat", "-C", "-f", "1440", "-i", image, "::")
    with open(filler, "wb") as f:
        f.write(b"\xF6" * 512)
    for i in range(40):
        mtools("mcopy", "-i", image, filler, f"::/F{i:02d}.DAT")
    for i in range(0, 40, 2):
        mtools("mdel", "-i", image, f"::/F{i:02d}.DAT")
    mtools("mcopy", "-m", "-i", image, sample, "::/DIMGUARD.COM")
    mtools("mattrib", "-a", "-i", image, "::/DIMGUARD.COM")


def entry_position(data, short_name, offset=0, end=None):
    """Where the one directory entry with this 8.3 name (11 bytes, padded)
    lies in the volume at offset."""
    end = end if end is not None else len(data)
    found = [p for p in range(offset, end, 32) if data[p:p + 11] == short_name and data[p + 11] & 0x18 == 0]
    assert len(found) == 1, (short_name, found)
    return found[0]
