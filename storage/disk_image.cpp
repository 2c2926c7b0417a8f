/*
 * Finds a FAT volume on the guest disk, either the whole disk or one partition, and hands its
 * start and size in bytes to openVolume. Both public calls first let readLayout settle whether
 * there is a partition table, then send a visitor through walkPartitions. That walk returns true
 * both when the visitor stops it and when the partitions run out, and false only when it refuses
 * an extended partition's records, so the visitors report what they found through captured
 * variables.
 */
#include "disk_image.h"

#if DGSETUP_DISK_IMAGES

namespace {

constexpr uint64_t MBR_SECTOR = 512;  // partition tables count 512-byte sectors, whatever the volume's
constexpr uint32_t TABLE = 446;
constexpr uint32_t ENTRY = 16;
// Logical partitions followed at most: an extended boot record chain
// pointing back on itself must end.
constexpr uint32_t MAX_LOGICAL = 128;

uint32_t le32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); }

bool isFatType(uint8_t type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || type == 0x0B || type == 0x0C;
}
bool isExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// The partitions as Linux numbers them, each visited by its number, type,
// first byte and size; visit returns true to stop.
template <typename Visit>
bool walkPartitions(DiskContainer& image, const uint8_t* mbr, uint64_t diskSize, Visit visit, ImageReason& reason) {
    // Logical numbers begin at 5 even when primary slots are empty, and an empty slot still uses
    // up its own number from 1 to 4.
    uint32_t logical = 5;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t* entry = mbr + TABLE + i * ENTRY;
        const uint8_t type = entry[4];
        // MBR_SECTOR is 64 bits wide, which makes the product so too; a 32-bit one would wrap from
        // 4 GiB on.
        const uint64_t start = le32(entry + 8) * MBR_SECTOR;
        const uint64_t size = le32(entry + 12) * MBR_SECTOR;
        if (type == 0 || size == 0) continue;
        // An extended partition is only a holder and is not visited itself, so asking for its
        // number ends in "not found".
        if (!isExtendedType(type)) {
            if (visit(i + 1, type, start, size)) return true;
            continue;
        }
        // Each extended boot record: its logical partition relative to
        // itself, the next record relative to the extended partition.
        uint64_t record = start;
        // A chain longer than the limit is not refused: the walk goes on to the next primary slot,
        // and the later logical partitions are not visited.
        for (uint32_t k = 0; k < MAX_LOGICAL; ++k) {
            uint8_t ebr[MBR_SECTOR];
            // The record must lie inside both the disk and the extended partition before it is
            // read, and must carry the 55AAh signature.
            if (record + MBR_SECTOR > diskSize || record < start || record - start >= size ||
                containerRead(image, record, ebr, sizeof ebr) != FileResult::OK || ebr[510] != 0x55 || ebr[511] != 0xAA)
                return refuse(reason, "an extended partition's boot record is damaged");
            const uint8_t* inner = ebr + TABLE;
            const uint64_t innerSize = le32(inner + 12) * MBR_SECTOR;
            // The number advances only for a slot in use, because the tests before it cut the call
            // short. With the extended partition at sector 2048, an offset of 63 in the first
            // record puts partition 5 at sector 2111.
            if (inner[4] != 0 && innerSize != 0 &&
                visit(logical++, inner[4], record + le32(inner + 8) * MBR_SECTOR, innerSize))
                return true;
            const uint8_t* next = ebr + TABLE + ENTRY;
            // Counted from the extended partition, not from this record: with the start at sector
            // 2048, an offset of 10000 leads to sector 12048 from whichever record holds it.
            const uint64_t nextRecord = start + le32(next + 8) * MBR_SECTOR;
            if (!isExtendedType(next[4]) || le32(next + 12) == 0) break;
            // Records must run strictly forward, so none is read twice.
            if (nextRecord <= record) return refuse(reason, "an extended partition's boot records run in a circle");
            record = nextRecord;
        }
    }
    return true;
}

bool openPartition(DiskContainer& image, uint32_t number, uint64_t start, uint64_t size, uint64_t diskSize,
                   FatVolume& volume, ImageReason& reason) {
    // The first test must come first: it keeps diskSize - start from going below zero.
    if (start >= diskSize || size > diskSize - start)
        return refuseNumbered(reason, "partition ", number, " runs past the end of the image");
    if (openVolume(image, start, size, volume, reason)) return true;
    // Copied because the numbered refusal is written into the same reason, and the volume's own
    // text then follows it.
    ImageReason inner = reason;
    refuseNumbered(reason, "partition ", number, ": ");
    addText(reason, inner.text);
    return false;
}

}  // namespace

namespace {

// The image's first sector, and the disk's size without a VHD's footer.
struct Layout {
    uint8_t first[MBR_SECTOR];
    uint64_t diskSize;
    bool bare;  // one volume, no partition table
};

bool readLayout(DiskContainer& image, Layout& layout, ImageReason& reason) {
    if (image.diskSize < MBR_SECTOR) return refuse(reason, "no FAT file system found");
    if (containerRead(image, 0, layout.first, sizeof layout.first) != FileResult::OK)
        return refuse(reason, "the image can not be read");
    layout.diskSize = image.diskSize;
    // Asked before the signature, since a FAT boot sector commonly ends in 55AAh too and its code
    // bytes would be misread as a partition table.
    layout.bare = looksLikeBootSector(layout.first);
    if (layout.bare) return true;
    if (layout.first[510] != 0x55 || layout.first[511] != 0xAA) return refuse(reason, "no FAT file system found");
    for (uint32_t i = 0; i < 4; ++i)
        if (layout.first[TABLE + i * ENTRY + 4] == 0xEE) return refuse(reason, "GPT disks are not supported");
    return true;
}

}  // namespace

bool fatVolumeNumbers(DiskContainer& image, uint32_t* numbers, size_t max, size_t* count, ImageReason& reason) {
    Layout layout;
    *count = 0;
    if (!readLayout(image, layout, reason)) return false;
    if (layout.bare) {
        numbers[(*count)++] = ONLY_VOLUME;
        return true;
    }
    auto fat = [&](uint32_t number, uint8_t type, uint64_t, uint64_t) {
        // Numbers beyond max are dropped without a refusal, and the walk goes on to the end.
        if (isFatType(type) && *count < max) numbers[(*count)++] = number;
        return false;
    };
    // A damaged extended partition fails the call even if FAT partitions came before it; their
    // numbers are then already written.
    return walkPartitions(image, layout.first, layout.diskSize, fat, reason) &&
           (*count > 0 || refuse(reason, "no FAT partition found"));
}

bool findVolume(DiskContainer& image, uint32_t partition, FatVolume& volume, ImageReason& reason) {
    Layout layout;
    if (!readLayout(image, layout, reason)) return false;
    const uint8_t* first = layout.first;
    const uint64_t diskSize = layout.diskSize;
    if (layout.bare) {
        if (partition != ONLY_VOLUME)
            return refuseNumbered(reason, "partition ", partition, " not found: the image is one volume");
        return openVolume(image, 0, diskSize, volume, reason);
    }

    if (partition != ONLY_VOLUME) {
        bool seen = false;
        bool opened = false;
        auto named = [&](uint32_t number, uint8_t type, uint64_t start, uint64_t size) {
            if (number != partition) return false;
            // Kept apart from opened: a partition that was seen but refused already has its
            // reason, which "not found" must not replace.
            seen = true;
            if (!isFatType(type))
                refuseNumbered(reason, "partition ", number, " is not a FAT partition");
            else
                opened = openPartition(image, number, start, size, diskSize, volume, reason);
            return true;
        };
        if (!walkPartitions(image, first, diskSize, named, reason)) return false;
        if (!seen) return refuseNumbered(reason, "partition ", partition, " not found");
        return opened;
    }

    uint32_t found = 0;
    uint32_t number = 0;
    uint64_t start = 0, size = 0;
    ImageReason several{};
    addText(several, "several FAT partitions (");
    auto any = [&](uint32_t n, uint8_t type, uint64_t at, uint64_t length) {
        if (!isFatType(type)) return false;
        if (found++ > 0) addText(several, " ");
        addNumber(several, n);
        // Overwritten by each FAT partition in turn, so these three are of use only when exactly
        // one was found.
        number = n;
        start = at;
        size = length;
        return false;
    };
    if (!walkPartitions(image, first, diskSize, any, reason)) return false;
    if (found == 0) return refuse(reason, "no FAT partition found");
    if (found > 1) {
        addText(several, "): name one, as IMAGE::N:PATH");
        // The list was built aside during the walk, so the caller's reason changes only now; for
        // partitions 1 and 5 it reads "several FAT partitions (1 5): name one, as IMAGE::N:PATH".
        reason = several;
        return false;
    }
    return openPartition(image, number, start, size, diskSize, volume, reason);
}

#endif
