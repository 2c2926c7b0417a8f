// The FAT table of a volume: one entry by cluster, from any copy, and the
// whole active copy in one pass, a large block at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk_layout.h"
#include "fat_volume.h"
#include "image_reason.h"

// The first value that ends a chain; the one below it marks a bad cluster.
inline uint32_t endOfChain(const FatVolume& volume) {
    return volume.fatBits == 12 ? 0xFF8u : volume.fatBits == 16 ? 0xFFF8u : 0x0FFFFFF8u;
}
inline bool endsChain(const FatVolume& volume, uint32_t value) { return value >= endOfChain(volume); }
inline bool marksBad(const FatVolume& volume, uint32_t value) { return value == endOfChain(volume) - 1; }

// The entry of cluster (0 to clusterCount + 1) in one FAT copy.
bool readFatEntry(FatVolume& volume, uint32_t copy, uint32_t cluster, uint32_t* value);

// The same in the copy followed.
inline bool fatEntryOf(FatVolume& volume, uint32_t cluster, uint32_t* value) {
    return readFatEntry(volume, volume.activeFat, cluster, value);
}

// Whether the volume was closed cleanly: the FAT's entry 1 (FAT16, FAT32)
// and the boot sector's flag.
bool volumeClosedCleanly(FatVolume& volume, ImageReason& reason);

// A block of whole entries of every kind: a multiple of 3 (two FAT12
// entries) and of 4.
constexpr size_t FAT_SCAN_BLOCK = 65532;
struct FatScan {
    uint8_t block[FAT_SCAN_BLOCK];
};

// The bytes of one copy that hold the entries of clusters 0 to
// clusterCount + 1.
inline uint64_t fatEntryBytes(const FatVolume& volume) {
    const uint64_t entries = uint64_t{volume.clusterCount} + 2;
    return volume.fatBits == 12 ? (entries * 3 + 1) / 2 : entries * (volume.fatBits / 8);
}

// Calls visit(cluster, value) for every data cluster's entry in the active
// copy that is not free (0), in order, inline in one loop over each block
// read; runs of free entries are passed over 16 bytes at a time. False when
// a read fails.
// The FAT16 (WIDTH 2) or FAT32 (WIDTH 4) entries of one block from byte
// i on, each visited unless it is free; 16 free bytes at a time skipped.
template <size_t WIDTH, typename Visit>
inline void scanWideEntries(const uint8_t* p, size_t i, size_t length, uint32_t& cluster, Visit& visit) {
    const auto each = [&](size_t at) {
        const uint32_t value = WIDTH == 4 ? readLe32(p + at) & FAT32_ENTRY_MASK : readLe16(p + at);
        if (value != 0) visit(cluster, value);
        ++cluster;
    };
    for (; i % 16 != 0 && i + WIDTH <= length; i += WIDTH) each(i);
    for (; i + 16 <= length; i += 16) {
        uint64_t pair[2];
        __builtin_memcpy(pair, p + i, sizeof pair);
        if ((pair[0] | pair[1]) == 0) {
            cluster += 16 / WIDTH;
            continue;
        }
        for (size_t k = 0; k < 16; k += WIDTH) each(i + k);
    }
    for (; i + WIDTH <= length; i += WIDTH) each(i);
}

template <typename Visit>
bool scanFat(FatVolume& volume, FatScan& scan, Visit visit) {
    const uint64_t bytes = fatEntryBytes(volume);
    const uint64_t base = volume.fatPosition + uint64_t{volume.activeFat} * volume.fatBytes;
    // Entries 0 and 1 hold no cluster's link: the first block starts past them.
    const size_t skip = volume.fatBits == 32 ? 8 : volume.fatBits == 16 ? 4 : 3;
    uint32_t cluster = 2;
    for (uint64_t done = 0; done < bytes; done += FAT_SCAN_BLOCK) {
        const size_t length = bytes - done < FAT_SCAN_BLOCK ? static_cast<size_t>(bytes - done) : FAT_SCAN_BLOCK;
        if (!readVolume(volume, base + done, scan.block, length)) return false;
        const uint8_t* p = scan.block;
        size_t i = done == 0 ? skip : 0;
        if (volume.fatBits == 32) {
            scanWideEntries<4>(p, i, length, cluster, visit);
        } else if (volume.fatBits == 16) {
            scanWideEntries<2>(p, i, length, cluster, visit);
        } else {
            for (; i + 3 <= length; i += 3, cluster += 2) {
                const uint32_t low = readLe16(p + i);
                const uint32_t high = (low >> 12) | uint32_t{p[i + 2]} << 4;
                if ((low & 0xFFF) != 0) visit(cluster, low & 0xFFF);
                if (high != 0) visit(cluster + 1, high);
            }
            // An odd count: the last entry alone in the last two bytes.
            if (i + 2 <= length && (readLe16(p + i) & 0xFFF) != 0) visit(cluster, readLe16(p + i) & 0xFFF);
        }
    }
    return true;
}

// Brent's cycle check over a chain, in constant memory: a cluster seen at
// the last power-of-two step coming round again means a loop.
struct LoopCheck {
    uint32_t mark;
    uint32_t steps;
    uint32_t span;
};
constexpr LoopCheck NEW_LOOP_CHECK{0, 0, 1};

inline bool comesRound(LoopCheck& check, uint32_t cluster) {
    if (cluster == check.mark) return true;
    if (++check.steps == check.span) {
        check.mark = cluster;
        check.span *= 2;
        check.steps = 0;
    }
    return false;
}
