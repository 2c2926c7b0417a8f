// A file inside a disk image as the target, named IMAGE::[N:]PATH: its
// bytes reached through its cluster chain, so that the record search and
// the guarded save work on it as on a plain file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "fat_volume.h"
#include "image_reason.h"

// Whether the name has the form IMAGE::[N:]PATH.
bool isImageName(const char* name);

// Opens the image, finds its volume and the file, and checks the volume,
// the way there and the file's cluster chain. The image stays open in
// *image; on a refusal it is closed again.
bool openImageTarget(const char* name, FileHandle* image, ImageReason& reason);

// The file's bytes: the search's blocks from a position on, and exact
// reads and writes by offset, SHORT where the file ends.
FileResult imageSeek(int32_t offset);
int32_t imageReadBlock(const uint8_t** data);
FileResult imageReadAt(int32_t offset, void* buffer, size_t length);
FileResult imageWriteAt(int32_t offset, const void* buffer, size_t length);

// Where the file's byte at offset lies in the image, and how many of its
// bytes follow there unbroken. False past the file's end.
bool imageMap(uint32_t offset, uint64_t* position, uint32_t* length);

// The volume the file lies on, and the file's cluster runs.
const FatVolume& imageVolume();
const ClusterRun* imageRuns(size_t* count);

// For the save, beside the target's own lock: the lock emulators respect.
bool imageLock();
void imageUnlock();

// Whether the file's directory entry still reads as it did when opened.
bool imageEntryUnchanged();

// What DOS does to a file a program has saved: its entry gets the time
// of the save (local, 2-second units) and the archive bit.
FileResult imageStampEntry();
