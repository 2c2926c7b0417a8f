/*
 * Finds the FAT volumes on a disk, starting from its first sector. Both public functions call
 * readLayout, which either recognises a bare volume or has readPartitions build a checked list of
 * partitions. findVolume then picks one entry and opens it, while fatVolumeNumbers reports numbers
 * that findVolume takes. A refusal returns false with its text in reason.
 */
#include "partition_table.h"

#if DGSETUP_DISK_IMAGES

#include "boot_sector.h"
#include "disk_layout.h"

namespace {

// Logical partitions followed at most: an extended boot record chain
// pointing back on itself must end.
constexpr uint32_t MAX_LOGICAL = 128;

bool isFatType(uint8_t type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || type == 0x0B || type == 0x0C;
}
bool isExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool hasSignature(const uint8_t* sector) {
    return sector[SIGNATURE_55AA] == 0x55 && sector[SIGNATURE_55AA + 1] == 0xAA;
}

struct Partition {
    uint32_t number;  // as Linux numbers them; the extended partitions' own entries are not numbered
    uint8_t type;
    uint64_t start;  // bytes on the disk
    uint64_t size;
};

// Every partition the table holds, the extended ones' entries among them.
struct PartitionList {
    Partition entries[MBR_ENTRIES + MAX_LOGICAL];
    size_t count;
};

// The first sector counts from base: 0 for the MBR's entries, the boot record's own place for a
// logical partition. Sectors are widened to 64 bits before the multiplication, since sector
// 0x800000 already lies at byte 2^32.
Partition entryAt(const uint8_t* table, uint64_t base, uint32_t number) {
    return {number, table[MBR_ENTRY_TYPE], base + uint64_t{readLe32(table + MBR_ENTRY_FIRST)} * DISK_SECTOR,
            uint64_t{readLe32(table + MBR_ENTRY_COUNT)} * DISK_SECTOR};
}

// The ends are exclusive, so neighbours may touch: start 100 with size 100 does not overlap start
// 200.
bool overlap(const Partition& a, const Partition& b) {
    return a.start < b.start + b.size && b.start < a.start + a.size;
}

// The table read whole and checked: every extended boot record found, no
// two partitions on the same sectors, every logical one inside its
// extended partition.
bool readPartitions(DiskContainer& disk, const uint8_t* mbr, PartitionList& list, ImageReason& reason) {
    list.count = 0;
    // Logical numbers begin at 5 however few primaries there are, and run on from one extended
    // partition to the next.
    uint32_t logical = 5;
    for (uint32_t i = 0; i < MBR_ENTRIES; ++i) {
        const Partition primary = entryAt(mbr + MBR_TABLE + i * MBR_ENTRY_SIZE, 0, i + 1);
        // An empty slot still uses up its number: with slot 2 empty, slot 3 remains partition 3.
        if (primary.type == 0 || primary.size == 0) continue;
        for (size_t k = 0; k < list.count; ++k)
            if (overlap(primary, list.entries[k]))
                return refuse(reason, "the partition table is damaged: partitions overlap");
        list.entries[list.count++] = primary;
        if (!isExtendedType(primary.type)) continue;
        // Each extended boot record: its logical partition relative to
        // itself, the next record relative to the extended partition.
        const size_t firstLogical = list.count;
        uint64_t record = primary.start;
        for (uint32_t k = 0;; ++k) {
            uint8_t ebr[DISK_SECTOR];
            // The order matters: the record's place is checked before it is read, and the
            // signature is looked at only after a successful read has filled ebr.
            if (k == MAX_LOGICAL || record + DISK_SECTOR > disk.diskSize || record < primary.start ||
                record - primary.start >= primary.size ||
                containerRead(disk, record, ebr, sizeof ebr) != FileResult::OK || !hasSignature(ebr))
                return refuse(reason, "an extended partition's boot record is damaged");
            const Partition inner = entryAt(ebr + MBR_TABLE, record, logical);
            // An empty entry takes no number, but the record's link to the next one is still
            // followed.
            if (inner.type != 0 && inner.size != 0) {
                if (inner.start < primary.start || inner.start + inner.size > primary.start + primary.size)
                    return refuse(reason,
                                  "the partition table is damaged: a logical partition lies outside its extended one");
                // Starts at firstLogical because the extended partition's own entry, just before
                // it, encloses every logical one and would count as an overlap.
                for (size_t j = firstLogical; j < list.count; ++j)
                    if (overlap(inner, list.entries[j]))
                        return refuse(reason, "the partition table is damaged: partitions overlap");
                list.entries[list.count++] = inner;
                ++logical;
            }
            const uint8_t* next = ebr + MBR_TABLE + MBR_ENTRY_SIZE;
            // Links count from the extended partition, not from the record holding them: with the
            // partition at sector 10000, a link of 2000 leads to sector 12000 from any record.
            const uint64_t nextRecord = primary.start + uint64_t{readLe32(next + MBR_ENTRY_FIRST)} * DISK_SECTOR;
            if (!isExtendedType(next[MBR_ENTRY_TYPE]) || readLe32(next + MBR_ENTRY_COUNT) == 0) break;
            // Records must move strictly forward, so a link to the same or an earlier record is
            // refused at once.
            if (nextRecord <= record) return refuse(reason, "an extended partition's boot records run in a circle");
            record = nextRecord;
        }
    }
    return true;
}

bool openPartition(DiskContainer& disk, const Partition& partition, FatVolume& volume, ImageReason& reason) {
    // The start is tested first so that the subtraction can not wrap. On a disk of 1000 sectors, a
    // partition at 900 with 200 sectors is refused, as 100 remain.
    if (partition.start >= disk.diskSize || partition.size > disk.diskSize - partition.start)
        return refuseNumbered(reason, "partition ", partition.number, " runs past the end of the image");
    if (openVolume(disk, partition.start, partition.size, volume, reason)) return true;
    // The volume's own reason is copied before reason is rewritten with the partition's number,
    // then put after it.
    ImageReason inner = reason;
    refuseNumbered(reason, "partition ", partition.number, ": ");
    addText(reason, inner.text);
    return false;
}

// The disk's first sector and, unless it is one bare volume, its table.
struct Layout {
    uint8_t first[DISK_SECTOR];
    // When true, partitions is not filled and may still hold the list of an earlier call.
    bool bare;
    PartitionList partitions;
};

bool readLayout(DiskContainer& disk, Layout& layout, ImageReason& reason) {
    if (disk.diskSize < DISK_SECTOR) return refuse(reason, "no FAT file system found");
    if (containerRead(disk, 0, layout.first, sizeof layout.first) != FileResult::OK)
        return refuse(reason, "the image can not be read");
    // Tested before the table is read: a FAT boot sector also ends in 55 AA, and its code would be
    // taken for partition entries.
    layout.bare = looksLikeBootSector(layout.first);
    if (layout.bare) return true;
    // Comes before the signature test so that a recognised but unsupported volume gets its own
    // message, not the general one.
    if (const char* other = unsupportedVolume(layout.first)) return refuse(reason, other);
    if (!hasSignature(layout.first)) return refuse(reason, "no FAT file system found");
    for (uint32_t i = 0; i < MBR_ENTRIES; ++i)
        if (layout.first[MBR_TABLE + i * MBR_ENTRY_SIZE + MBR_ENTRY_TYPE] == MBR_TYPE_GPT_GUARD)
            return refuse(reason, "GPT disks are not supported");
    return readPartitions(disk, layout.first, layout.partitions, reason);
}

bool isFatPartition(const Partition& partition) { return isFatType(partition.type); }

}  // namespace

bool fatVolumeNumbers(DiskContainer& disk, uint32_t* numbers, size_t max, size_t* count, ImageReason& reason) {
    // Static, so it stays off the stack, and each call overwrites the layout of the one before;
    // two calls must not run at once.
    static Layout layout;
    *count = 0;
    if (!readLayout(disk, layout, reason)) return false;
    if (layout.bare) {
        numbers[(*count)++] = ONLY_VOLUME;
        return true;
    }
    // Numbers beyond max are dropped without a refusal, so a count equal to max may mean there are
    // more.
    for (size_t k = 0; k < layout.partitions.count; ++k)
        if (isFatPartition(layout.partitions.entries[k]) && *count < max)
            numbers[(*count)++] = layout.partitions.entries[k].number;
    return *count > 0 || refuse(reason, "no FAT partition found");
}

bool findVolume(DiskContainer& disk, uint32_t partition, FatVolume& volume, ImageReason& reason) {
    static Layout layout;
    if (!readLayout(disk, layout, reason)) return false;
    if (layout.bare) {
        // Without a table there is nothing to number, so even partition 1 is refused here.
        if (partition != ONLY_VOLUME)
            return refuseNumbered(reason, "partition ", partition, " not found: the image is one volume");
        return openVolume(disk, 0, disk.diskSize, volume, reason);
    }
    const PartitionList& list = layout.partitions;
    if (partition != ONLY_VOLUME) {
        for (size_t k = 0; k < list.count; ++k) {
            const Partition& entry = list.entries[k];
            // An extended partition is a container, not a volume: asking for its number ends in
            // "not found".
            if (entry.number != partition || isExtendedType(entry.type)) continue;
            if (!isFatPartition(entry))
                return refuseNumbered(reason, "partition ", partition, " is not a FAT partition");
            return openPartition(disk, entry, volume, reason);
        }
        return refuseNumbered(reason, "partition ", partition, " not found");
    }
    const Partition* found = nullptr;
    // Built during the scan but used only if a second FAT partition turns up: for 1 and 5 it
    // begins "several FAT partitions (1 5)".
    ImageReason several{};
    addText(several, "several FAT partitions (");
    size_t fat = 0;
    for (size_t k = 0; k < list.count; ++k) {
        if (!isFatPartition(list.entries[k])) continue;
        if (fat++ > 0) addText(several, " ");
        addNumber(several, list.entries[k].number);
        found = &list.entries[k];
    }
    if (found == nullptr) return refuse(reason, "no FAT partition found");
    if (fat > 1) {
        addText(several, "): name one, as IMAGE::N:PATH");
        reason = several;
        return false;
    }
    // Exactly one FAT partition was counted, so found, which holds the last one seen, is that one.
    return openPartition(disk, *found, volume, reason);
}

#endif
