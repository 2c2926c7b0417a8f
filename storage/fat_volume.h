// A FAT12, FAT16 or FAT32 volume on a guest disk: where its parts lie, as
// its boot sector gives them (boot_sector.h sets it up), and the window the
// FAT table is read through. Every position read lies inside the volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk_container.h"

// A window on one FAT copy, for entries read one at a time.
constexpr uint32_t FAT_WINDOW_SIZE = 8192;
struct FatWindow {
    bool valid;
    uint64_t position;
    uint32_t length;
    uint8_t bytes[FAT_WINDOW_SIZE];
};

struct FatVolume {
    DiskContainer* disk;
    uint64_t start;  // the volume's first byte on the disk
    uint64_t end;    // one past its last
    uint32_t sectorSize;
    uint32_t clusterSize;   // bytes
    uint32_t fatBits;       // 12, 16 or 32, by the cluster count
    uint32_t clusterCount;  // data clusters: numbers 2 to clusterCount + 1
    uint64_t fatPosition;   // the first FAT copy
    uint64_t fatBytes;      // one copy's size
    uint32_t fatCount;
    uint32_t activeFat;     // the copy followed
    bool mirrored;          // whether the other copies must agree with it
    uint64_t rootPosition;  // FAT12/16: the fixed root directory
    uint32_t rootBytes;
    uint32_t rootCluster;   // FAT32: the root directory's first cluster
    uint64_t dataPosition;  // cluster 2
    uint8_t bootFlags;      // the boot sector's flag byte
    FatWindow window;
};

// Reads inside the volume only.
inline bool readVolume(const FatVolume& volume, uint64_t position, void* buffer, size_t length) {
    if (position < volume.start || position > volume.end || length > volume.end - position) return false;
    return containerRead(*volume.disk, position, buffer, length) == FileResult::OK;
}

inline bool isCluster(const FatVolume& volume, uint32_t value) { return value >= 2 && value - 2 < volume.clusterCount; }

// Where cluster (2 to clusterCount + 1) begins on the disk.
inline uint64_t clusterPosition(const FatVolume& volume, uint32_t cluster) {
    return volume.dataPosition + uint64_t{cluster - 2} * volume.clusterSize;
}
