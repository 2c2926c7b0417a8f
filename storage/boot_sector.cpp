#include "boot_sector.h"

#if DGSETUP_DISK_IMAGES

#include "disk_layout.h"

namespace {

bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

bool named(const uint8_t* sector, const char* text) {
    for (size_t i = 0; text[i] != 0; ++i)
        if (sector[BOOT_OEM_NAME + i] != static_cast<uint8_t>(text[i])) return false;
    return true;
}

uint64_t totalSectors(const uint8_t* sector) {
    const uint32_t small = readLe16(sector + BOOT_TOTAL_SECTORS_16);
    return small != 0 ? small : readLe32(sector + BOOT_TOTAL_SECTORS_32);
}

}  // namespace

bool looksLikeBootSector(const uint8_t* sector) {
    const uint32_t bytesPerSector = readLe16(sector + BOOT_BYTES_PER_SECTOR);
    const uint32_t fatSectors = readLe16(sector + BOOT_FAT_SECTORS_16) != 0 ? readLe16(sector + BOOT_FAT_SECTORS_16)
                                                                            : readLe32(sector + BOOT_FAT_SECTORS_32);
    const uint8_t media = sector[BOOT_MEDIA];
    return bytesPerSector >= 512 && bytesPerSector <= 4096 && isPowerOfTwo(bytesPerSector) &&
           isPowerOfTwo(sector[BOOT_SECTORS_PER_CLUSTER]) && readLe16(sector + BOOT_RESERVED_SECTORS) != 0 &&
           sector[BOOT_FAT_COUNT] != 0 && (media == 0xF0 || media >= 0xF8) && totalSectors(sector) != 0 &&
           fatSectors != 0;
}

const char* unsupportedVolume(const uint8_t* sector) {
    if (named(sector, "EXFAT   ")) return "exFAT volumes are not supported";
    if (named(sector, "NTFS    ")) return "NTFS volumes are not supported";
    return nullptr;
}

bool openVolume(DiskContainer& disk, uint64_t start, uint64_t size, FatVolume& volume, ImageReason& reason) {
    uint8_t sector[BOOT_SECTOR_PART];
    volume.disk = &disk;
    volume.window.valid = false;
    volume.start = start;
    volume.end = start + (size < BOOT_SECTOR_PART ? size : BOOT_SECTOR_PART);
    if (size < BOOT_SECTOR_PART || !readVolume(volume, start, sector, sizeof sector))
        return refuse(reason, "no FAT file system found");
    if (!looksLikeBootSector(sector)) {
        const char* other = unsupportedVolume(sector);
        return refuse(reason, other != nullptr ? other : "no FAT file system found");
    }
    const uint32_t bytesPerSector = readLe16(sector + BOOT_BYTES_PER_SECTOR);
    const uint32_t sectorsPerCluster = sector[BOOT_SECTORS_PER_CLUSTER];
    const uint32_t reserved = readLe16(sector + BOOT_RESERVED_SECTORS);
    const uint32_t fatCount = sector[BOOT_FAT_COUNT];
    const uint32_t rootEntries = readLe16(sector + BOOT_ROOT_ENTRIES);
    const uint64_t total = totalSectors(sector);
    const bool fat32Layout = readLe16(sector + BOOT_FAT_SECTORS_16) == 0;
    const uint64_t fatSectors =
        fat32Layout ? readLe32(sector + BOOT_FAT_SECTORS_32) : readLe16(sector + BOOT_FAT_SECTORS_16);
    const uint64_t rootSectors = (rootEntries * uint64_t{DIRECTORY_ENTRY_SIZE} + bytesPerSector - 1) / bytesPerSector;
    const uint64_t dataSector = reserved + fatCount * fatSectors + rootSectors;
    if (dataSector >= total) return refuse(reason, "the boot sector leaves no room for data");
    const uint64_t clusters = (total - dataSector) / sectorsPerCluster;
    if (clusters == 0 || clusters > 0x0FFFFFF5 - 2)
        return refuse(reason, "the boot sector's cluster count is out of range");
    volume.clusterCount = static_cast<uint32_t>(clusters);
    volume.fatBits = clusters < FAT16_MIN_CLUSTERS ? 12 : clusters < FAT32_MIN_CLUSTERS ? 16 : 32;
    // The count says which FAT this is; a layout made for another kind
    // leaves readers to guess, and they guess differently.
    const uint64_t entryBytes =
        volume.fatBits == 12 ? ((clusters + 2) * 3 + 1) / 2 : (clusters + 2) * (volume.fatBits / 8);
    if ((volume.fatBits == 32) != fat32Layout || (fat32Layout && rootEntries != 0) ||
        fatSectors * bytesPerSector < entryBytes)
        return refuse(reason, "ambiguous FAT layout: its FAT size and cluster count disagree");
    if (total * bytesPerSector > size)
        return refuse(reason, "the FAT volume runs past the end of its partition or image");
    volume.end = start + total * bytesPerSector;
    volume.sectorSize = bytesPerSector;
    volume.clusterSize = bytesPerSector * sectorsPerCluster;
    volume.fatPosition = start + uint64_t{reserved} * bytesPerSector;
    volume.fatBytes = fatSectors * bytesPerSector;
    volume.fatCount = fatCount;
    volume.mirrored = fatCount > 1;
    volume.activeFat = 0;
    volume.rootPosition = volume.fatPosition + fatCount * volume.fatBytes;
    volume.rootBytes = rootEntries * static_cast<uint32_t>(DIRECTORY_ENTRY_SIZE);
    volume.rootCluster = 0;
    volume.dataPosition = start + dataSector * bytesPerSector;
    volume.bootFlags = sector[fat32Layout ? BOOT_FLAGS_32 : BOOT_FLAGS_16];
    if (fat32Layout) {
        const uint32_t mirroring = readLe16(sector + BOOT_MIRRORING);
        if (mirroring & MIRRORING_OFF) {
            volume.mirrored = false;
            volume.activeFat = mirroring & ACTIVE_FAT_MASK;
            if (volume.activeFat >= fatCount)
                return refuse(reason, "the active FAT named in the boot sector is missing");
        }
        volume.rootCluster = readLe32(sector + BOOT_ROOT_CLUSTER);
        if (!isCluster(volume, volume.rootCluster))
            return refuse(reason, "the root directory's cluster is out of range");
    } else if (rootEntries == 0) {
        return refuse(reason, "the boot sector gives the root directory no room");
    }
    return true;
}

#endif
