#include "image_probe.h"

#if DGSETUP_DISK_IMAGES

#include "boot_sector.h"

namespace {

constexpr uint32_t SECTOR = 512;  // the MBR's and the VHD footer's size, and what partitions count in

// The boot sector's fields looked at here.
constexpr uint32_t BYTES_PER_SECTOR_AT = 11;
constexpr uint32_t SHORT_TOTAL_AT = 19;  // 16-bit sector count, 0 when the 32-bit one counts
constexpr uint32_t LONG_TOTAL_AT = 32;

// The MBR's.
constexpr uint32_t PARTITION_TABLE_AT = 446;
constexpr uint32_t PARTITION_ENTRY_SIZE = 16;
constexpr uint32_t PARTITION_STATUS = 0;  // 00h, or 80h: the one booted
constexpr uint32_t PARTITION_TYPE = 4;
constexpr uint32_t PARTITION_FIRST_SECTOR = 8;
constexpr uint32_t PARTITION_SECTORS = 12;
constexpr uint32_t SIGNATURE_AT = 510;

// The VHD footer's: its cookie, and a checksum over the rest.
constexpr uint32_t VHD_CHECKSUM_AT = 64;

uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

bool fatVolumeFits(const uint8_t* first, uint64_t diskSize) {
    if (!looksLikeBootSector(first)) return false;
    const uint64_t sectors =
        le16(first + SHORT_TOTAL_AT) != 0 ? le16(first + SHORT_TOTAL_AT) : le32(first + LONG_TOTAL_AT);
    return sectors * le16(first + BYTES_PER_SECTOR_AT) <= diskSize;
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
    if (first[SIGNATURE_AT] != 0x55 || first[SIGNATURE_AT + 1] != 0xAA) return false;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t* entry = first + PARTITION_TABLE_AT + i * PARTITION_ENTRY_SIZE;
        const uint64_t start = uint64_t{le32(entry + PARTITION_FIRST_SECTOR)} * SECTOR;
        const uint64_t size = uint64_t{le32(entry + PARTITION_SECTORS)} * SECTOR;
        if ((entry[PARTITION_STATUS] & 0x7F) == 0 && holdsFat(entry[PARTITION_TYPE]) && start != 0 && size != 0 &&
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
// extent's, VDI's signature at 64.
constexpr uint32_t VDI_SIGNATURE_AT = 64;

bool isOtherContainer(const uint8_t* first) {
    return startsWith(first, "QFI\xFB") || startsWith(first, "KDMV") || le32(first + VDI_SIGNATURE_AT) == 0xBEDA107F;
}

// A dynamic VHD has a copy of its footer at its start too.
bool isVhdFooter(const uint8_t* footer) {
    if (!startsWith(footer, "conectix")) return false;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < SECTOR; ++i)
        if (i - VHD_CHECKSUM_AT >= 4) sum += footer[i];
    const uint32_t stored = static_cast<uint32_t>(footer[VHD_CHECKSUM_AT] << 24 | footer[VHD_CHECKSUM_AT + 1] << 16 |
                                                  footer[VHD_CHECKSUM_AT + 2] << 8 | footer[VHD_CHECKSUM_AT + 3]);
    return stored == ~sum;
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
