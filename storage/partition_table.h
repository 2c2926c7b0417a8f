// The guest disk's partitions: a bare FAT volume (a floppy or a
// superfloppy), or an MBR with FAT partitions, primary or logical.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk_container.h"
#include "fat_volume.h"
#include "image_reason.h"

constexpr uint32_t ONLY_VOLUME = 0;  // no partition named: the disk's one FAT volume

// Opens the FAT volume partition (1-4 primary, 5 up logical, as Linux
// numbers them) or, with ONLY_VOLUME, the disk's only one; several FAT
// partitions and none named are refused, with their numbers. A table whose
// partitions overlap is refused as damaged.
bool findVolume(DiskContainer& disk, uint32_t partition, FatVolume& volume, ImageReason& reason);

// The numbers of the disk's FAT volumes, at most max of them: ONLY_VOLUME
// alone for a bare volume, else the FAT partitions'.
bool fatVolumeNumbers(DiskContainer& disk, uint32_t* numbers, size_t max, size_t* count, ImageReason& reason);
