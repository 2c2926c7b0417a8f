// A FAT12, FAT16 or FAT32 volume inside a disk image: its layout from the
// boot sector, its FAT entries, its directory tree and a file's cluster
// chain. Every position it reads lies inside the volume, whatever the image
// holds; every walk is bounded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk_container.h"
#include "image_reason.h"

struct FatVolume {
    DiskContainer* disk;
    uint64_t start;  // the volume's first byte in the image
    uint64_t end;    // one past its last
    uint32_t sectorSize;
    uint32_t clusterSize;   // bytes
    uint32_t fatBits;       // 12, 16 or 32, by the cluster count
    uint32_t clusterCount;  // data clusters: numbers 2 to clusterCount + 1
    uint64_t fatPosition;   // the first FAT copy
    uint32_t fatBytes;      // one copy's size
    uint32_t fatCount;
    uint32_t activeFat;     // the copy followed
    bool mirrored;          // whether the other copies must agree with it
    uint64_t rootPosition;  // FAT12/16: the fixed root directory
    uint32_t rootBytes;
    uint32_t rootCluster;   // FAT32: the root directory's first cluster
    uint64_t dataPosition;  // cluster 2
    uint8_t bootFlags;      // the boot sector's flag byte: bit 0 set while in use
};

constexpr size_t BOOT_SECTOR_PART = 512;  // all a boot sector's fields lie in its first 512 bytes

// Whether the bytes look like a FAT boot sector (its fields in range), as
// against a partition table.
bool looksLikeBootSector(const uint8_t* sector);

// Reads the boot sector at start and sets up the volume, which must lie
// within size bytes. Refuses layouts whose FAT size and cluster count
// disagree.
bool openVolume(DiskContainer& disk, uint64_t start, uint64_t size, FatVolume& volume, ImageReason& reason);

// Whether the volume was closed cleanly: the FAT's entry 1 (FAT16, FAT32)
// and the boot sector's flag.
bool volumeClosedCleanly(FatVolume& volume, ImageReason& reason);

// The entry of cluster (0 to clusterCount + 1) in one FAT copy.
bool readFatEntry(FatVolume& volume, uint32_t copy, uint32_t cluster, uint32_t* value);

// Where cluster (2 to clusterCount + 1) begins in the image.
uint64_t clusterPosition(const FatVolume& volume, uint32_t cluster);

constexpr size_t DIRECTORY_ENTRY_SIZE = 32;
constexpr uint8_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint8_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint8_t ATTRIBUTE_LABEL = 0x08;

struct FoundEntry {
    uint64_t position;   // in the image
    uint32_t directory;  // the first cluster of the directory holding it; 0: the root
    uint8_t bytes[DIRECTORY_ENTRY_SIZE];
};

// Walks path (parts split by \ or /, matched case-blind against the 8.3
// name or a long name whose checksum matches it) down from the root. The
// entry found is a file's: a directory or the label is refused.
bool findFile(FatVolume& volume, const char* path, FoundEntry& found, ImageReason& reason);

uint32_t entryFirstCluster(const FatVolume& volume, const uint8_t* entry);
uint32_t entryFileSize(const uint8_t* entry);

// A run of adjacent clusters of a file, in the file's order.
struct ClusterRun {
    uint32_t first;
    uint32_t count;
};

constexpr size_t MAX_CLUSTER_RUNS = 4096;

// The file's cluster chain as runs, checked whole: it must hold exactly
// the clusters size needs, end there, meet no free or bad cluster, never
// loop, share no cluster with another chain, and read the same in every
// mirrored FAT copy.
bool mapChain(FatVolume& volume, uint32_t firstCluster, uint32_t size, ClusterRun* runs, size_t* runCount,
              ImageReason& reason);

// Refuses when another entry of the file's own directory starts inside the
// file's clusters: two files on one chain.
bool ownsItsClusters(FatVolume& volume, const FoundEntry& file, const ClusterRun* runs, size_t runCount,
                     ImageReason& reason);

// Every file of the volume, each directory walked once: visit(path, entry,
// context) with the path from the root in 8.3 names ("\UTIL\DIMGUARD.COM").
// Refuses a tree whose directories do not fit the walk's fixed stack, or
// that holds more directories than the volume has clusters (a loop).
constexpr size_t TREE_PATH_SIZE = 128;
bool walkTree(FatVolume& volume, void (*visit)(const char* path, const FoundEntry& entry, void* context), void* context,
              ImageReason& reason);
