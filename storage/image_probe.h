// Whether a file named as a plain target is a disk image: then the record's
// first copy in its bytes may be a deleted file's or a backup's, and the
// search of the whole file would write there while the live DIMGUARD.COM
// stays as it was.
#pragma once

#include "../platform/file.h"

enum class ImageProbe { NOT_AN_IMAGE, DISK_IMAGE, UNREADABLE };

// A disk image is any of: a FAT boot sector whose fields are in range and
// whose volume fits within the file; an MBR with a FAT, extended or GPT
// partition that lies inside the file; a VHD footer whose checksum is
// right; the start of a qcow2, VDI or VMDK image. A DOS program whose bytes
// 510-511 happen to be 55 AA is none of these.
ImageProbe probeDiskImage(FileHandle file);
