// A disk image as the emulators keep it: a bare FAT volume (a floppy or a
// superfloppy), a hard disk with an MBR and FAT partitions, primary or
// logical, or either as a fixed VHD (the raw disk and a 512-byte footer).
// Other formats are named and refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk_container.h"
#include "fat_volume.h"
#include "image_reason.h"

constexpr uint32_t ONLY_VOLUME = 0;  // no partition named: the image's one FAT volume

// Opens the FAT volume partition (1-4 primary, 5 up logical, as Linux
// numbers them) or, with ONLY_VOLUME, the image's only one; several FAT
// partitions and none named are refused, with their numbers.
bool findVolume(DiskContainer& image, uint32_t partition, FatVolume& volume, ImageReason& reason);

// The numbers of the image's FAT volumes, at most max of them: ONLY_VOLUME
// alone for a bare volume, else the FAT partitions'.
bool fatVolumeNumbers(DiskContainer& image, uint32_t* numbers, size_t max, size_t* count, ImageReason& reason);
