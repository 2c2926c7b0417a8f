#include "image_probe.h"

#if DGSETUP_DISK_IMAGES

#include "boot_sector.h"
#include "disk_layout.h"

namespace {

constexpr uint32_t SECTOR = DISK_SECTOR;  // the MBR's and the VHD footer's size, and what partitions count in
static_assert(VHD_FOOTER_SIZE == SECTOR);

bool fatVolumeFits(const uint8_t* first, uint64_t diskSize) {
    if (!looksLikeBootSector(first)) return false;
    const uint64_t sectors = readLe16(first + BOOT_TOTAL_SECTORS_16) != 0 ? readLe16(first + BOOT_TOTAL_SECTORS_16)
                                                                          : readLe32(first + BOOT_TOTAL_SECTORS_32);
    return sectors * readLe16(first + BOOT_BYTES_PER_SECTOR) <= diskSize;
}

// FAT12, FAT16 and FAT32, the extended partitions logical ones lie in, and
// GPT's protective entry.
bool holdsFat(uint8_t type) {
    constexpr uint8_t TYPES[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E, 0x05, 0x0F, 0x85, 0xEE};
    for (uint8_t known : TYPES)
        if (type == known) return true;
    return false;
}

bool fatPartitionInside(const uint8_t* first, uint64_t diskSize) {
    if (first[SIGNATURE_55AA] != 0x55 || first[SIGNATURE_55AA + 1] != 0xAA) return false;
    for (uint32_t i = 0; i < MBR_ENTRIES; ++i) {
        const uint8_t* entry = first + MBR_TABLE + i * MBR_ENTRY_SIZE;
        const uint64_t start = uint64_t{readLe32(entry + MBR_ENTRY_FIRST)} * SECTOR;
        const uint64_t size = uint64_t{readLe32(entry + MBR_ENTRY_COUNT)} * SECTOR;
        if ((entry[MBR_ENTRY_STATUS] & 0x7F) == 0 && holdsFat(entry[MBR_ENTRY_TYPE]) && start != 0 && size != 0 &&
            start < diskSize && size <= diskSize - start)
            return true;
    }
    return false;
}

bool startsWith(const uint8_t* bytes, const char* text) {
    for (; *text != 0; ++bytes, ++text)
        if (*bytes != static_cast<uint8_t>(*text)) return false;
    return true;
}

// The other containers' marks at their start: qcow2's, VMDK's sparse
// extent's, VDI's signature.

bool isOtherContainer(const uint8_t* first) {
    return startsWith(first, "QFI\xFB") || startsWith(first, "KDMV") || readLe32(first + VDI_SIGNATURE) == VDI_MAGIC;
}

// A dynamic VHD has a copy of its footer at its start too.
bool isVhdFooter(const uint8_t* footer) {
    if (!startsWith(footer + VHD_COOKIE, "conectix")) return false;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < SECTOR; ++i)
        if (i - VHD_CHECKSUM >= 4) sum += footer[i];
    return readBe32(footer + VHD_CHECKSUM) == ~sum;
}

}  // namespace

ImageProbe probeDiskImage(FileHandle file) {
    uint64_t size;
    uint8_t first[SECTOR];
    uint8_t last[SECTOR];
    if (!fileSize(file, &size)) return ImageProbe::UNREADABLE;
    if (size < SECTOR) return ImageProbe::NOT_AN_IMAGE;
    if (fileReadAtPosition(file, 0, first, SECTOR) != FileResult::OK ||
        fileReadAtPosition(file, size - SECTOR, last, SECTOR) != FileResult::OK)
        return ImageProbe::UNREADABLE;
    const bool image = isVhdFooter(last) || isVhdFooter(first) || isOtherContainer(first) ||
                       fatVolumeFits(first, size) || fatPartitionInside(first, size);
    return image ? ImageProbe::DISK_IMAGE : ImageProbe::NOT_AN_IMAGE;
}

#endif
