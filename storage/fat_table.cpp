/*
 * Reads single FAT entries through one window of cached bytes kept in the volume, and judges from
 * the dirty marks whether the volume was closed cleanly.
 */
#include "fat_table.h"

#if DGSETUP_DISK_IMAGES

bool readFatEntry(FatVolume& volume, uint32_t copy, uint32_t cluster, uint32_t* value) {
    // Clusters run from 2 to clusterCount + 1; entries 0 and 1 pass as well, and
    // volumeClosedCleanly needs entry 1.
    if (copy >= volume.fatCount || cluster > volume.clusterCount + 1) return false;
    const uint64_t offset = volume.fatBits == 12 ? uint64_t{cluster} * 3 / 2 : uint64_t{cluster} * (volume.fatBits / 8);
    const uint32_t width = volume.fatBits == 32 ? 4 : 2;
    const uint64_t base = volume.fatPosition + uint64_t{copy} * volume.fatBytes;
    const uint64_t position = base + offset;
    FatWindow& window = volume.window;
    // Positions are absolute, so another FAT copy's bytes are not mistaken for this one's. FAT12
    // cluster 341 starts at offset 511 and needs byte 512 too.
    if (!window.valid || position < window.position || position + width > window.position + window.length) {
        // From the sector the entry starts in: a FAT12 entry may run into
        // the next one, which the window then holds too.
        const uint64_t first = offset & ~uint64_t{511};
        const uint64_t length = volume.fatBytes - first < FAT_WINDOW_SIZE ? volume.fatBytes - first : FAT_WINDOW_SIZE;
        window.valid = readVolume(volume, base + first, window.bytes, static_cast<size_t>(length));
        if (!window.valid || offset + width > first + length) {
            // An entry running past the FAT's end also discards the window, whose position and
            // length were not updated.
            window.valid = false;
            return false;
        }
        window.position = base + first;
        window.length = static_cast<uint32_t>(length);
    }
    const uint8_t* bytes = window.bytes + (position - window.position);
    if (volume.fatBits == 12) {
        // Two entries share three bytes: 03 40 00 at offset 3 gives 003h for cluster 2 and, read
        // from offset 4, 004h for cluster 3.
        const uint32_t pair = readLe16(bytes);
        *value = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    } else {
        *value = volume.fatBits == 16 ? readLe16(bytes) : readLe32(bytes) & FAT32_ENTRY_MASK;
    }
    return true;
}

bool volumeClosedCleanly(FatVolume& volume, ImageReason& reason) {
    constexpr const char* NOT_CLEAN = "not closed cleanly or in use, check it first";
    if (volume.bootFlags & BOOT_FLAG_DIRTY) return refuse(reason, NOT_CLEAN);
    // FAT12 has no clean bit in entry 1, so the boot flag alone decides.
    if (volume.fatBits == 12) return true;
    uint32_t entry;
    if (!fatEntryOf(volume, 1, &entry)) return refuse(reason, "the FAT can not be read");
    const uint32_t cleanBit = volume.fatBits == 16 ? FAT16_CLEAN_BIT : FAT32_CLEAN_BIT;
    // The sense is opposite to the boot flag's: set means clean.
    return (entry & cleanBit) != 0 || refuse(reason, NOT_CLEAN);
}

#endif
