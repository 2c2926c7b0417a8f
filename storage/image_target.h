// A file inside a disk image as the target, named IMAGE::[N:]PATH: its
// bytes reached through its cluster chain, so that the record search and
// the guarded save work on it as on a plain file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/clock.h"
#include "../platform/file.h"
#include "directory.h"
#include "disk_container.h"
#include "fat_volume.h"
#include "file_chain.h"
#include "image_reason.h"

// Whether the name has the form IMAGE::[N:]PATH: the last "::" ends the
// image's name (a Linux name may hold one; a path inside an image never
// does), and there is a name before it.
bool isImageName(const char* name);
// Where that last "::" lies in the name, or nullptr.
const char* imageSeparatorOf(const char* name);

// Offsets in the target are 32-bit signed: a larger file can not be opened.
constexpr uint32_t LARGEST_INNER_FILE = 0x7FFFFFFF;

constexpr size_t IMAGE_BLOCK_SIZE = 256 * 1024;  // as the host reads a plain file

// Everything an open file in an image needs, given to every call.
struct ImageTarget {
    FileHandle image;
    DiskContainer disk;
    FatVolume volume;
    FoundEntry entry;
    uint32_t size;
    size_t runCount;  // the file's runs: the first of the guarded chains' runs
    GuardedChains chains;
    DirectoryTree tree;
    uint32_t position;                              // where the next block is read
    bool (*clock)(LocalTime* time);                 // the stamp's time; readLocalTime unless a test sets another
    alignas(4096) uint8_t block[IMAGE_BLOCK_SIZE];  // page-aligned: the kernel copies fastest into it
};

// Opens the image (for access), finds its volume and the file, and checks
// the volume, the way there and the cluster chains of the file and of the
// directories on the way against the whole FAT and every directory. A file
// DOS marks read-only is refused for UPDATE. The image stays open in
// target.image; on a refusal it is closed again.
bool openImageTarget(ImageTarget& target, const char* name, FileAccess access, ImageReason& reason);

// The file's bytes: the search's blocks from a position on, and exact
// reads and writes by offset, SHORT where the file ends.
FileResult innerFileSeek(ImageTarget& target, int32_t offset);
int32_t innerFileReadBlock(ImageTarget& target, const uint8_t** data);
FileResult innerFileReadAt(ImageTarget& target, int32_t offset, void* buffer, size_t length);
FileResult innerFileWriteAt(ImageTarget& target, int32_t offset, const void* buffer, size_t length);

// Where the file's byte at offset lies on the disk, and how many of its
// bytes follow there unbroken. False past the file's end.
bool innerFileMap(const ImageTarget& target, uint32_t offset, uint64_t* position, uint32_t* length);

// Whether the file's directory entry still names the same file: its name,
// attributes, first cluster and size as when opened.
bool innerFileEntryUnchanged(ImageTarget& target);

// What DOS does to a file a program has saved: its entry gets the time
// of the save (local, 2-second units) and the archive bit.
FileResult innerFileStamp(ImageTarget& target);
