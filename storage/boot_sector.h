// A FAT volume's boot sector: whether a sector is one, and the volume's
// layout from it.
#pragma once

#include <cstdint>

#include "fat_volume.h"
#include "image_reason.h"

// Whether the bytes look like a FAT boot sector (its fields in range), as
// against a partition table.
bool looksLikeBootSector(const uint8_t* sector);

// What a volume of a kind not read here says ("exFAT volumes are not
// supported"), or nullptr.
const char* unsupportedVolume(const uint8_t* sector);

// Reads the boot sector at start and sets up the volume, which must lie
// within size bytes of the disk. Refuses layouts whose FAT size and cluster
// count disagree.
bool openVolume(DiskContainer& disk, uint64_t start, uint64_t size, FatVolume& volume, ImageReason& reason);
