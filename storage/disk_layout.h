// Where the fields lie in the on-disk structures the image layer reads:
// the VHD footer, the partition table, the FAT boot sector and FSInfo-free
// layout, the directory entry and the VFAT long-name entry. Every offset is
// named here once; the code reads fields only through these names.
#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian (FAT, MBR) and big-endian (VHD) fields.
inline uint32_t readLe16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
inline uint32_t readLe32(const uint8_t* p) { return readLe16(p) | readLe16(p + 2) << 16; }
inline uint32_t readBe32(const uint8_t* p) { return static_cast<uint32_t>(p[3] | p[2] << 8 | p[1] << 16 | p[0] << 24); }
// And the 64-bit fields of the growing container formats.
inline uint64_t readLe64(const uint8_t* p) { return static_cast<uint64_t>(readLe32(p + 4)) << 32 | readLe32(p); }
inline uint64_t readBe64(const uint8_t* p) { return static_cast<uint64_t>(readBe32(p)) << 32 | readBe32(p + 4); }
inline void writeLe16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// The sector partition tables count in, whatever the volume's.
constexpr uint32_t DISK_SECTOR = 512;

// The VHD footer: the last 512 bytes of a fixed VHD (and a copy at the
// start of a dynamic one), numbers big-endian.
constexpr uint32_t VHD_FOOTER_SIZE = 512;
constexpr size_t VHD_COOKIE = 0;  // "conectix"
constexpr size_t VHD_DISK_TYPE = 60;
constexpr size_t VHD_CHECKSUM = 64;  // ones' complement of the sum of every other byte
constexpr uint32_t VHD_TYPE_FIXED = 2;

// VDI's signature, little-endian, after its 64 bytes of free text.
constexpr size_t VDI_SIGNATURE = 64;
constexpr uint32_t VDI_MAGIC = 0xBEDA107F;

// The MBR and each extended boot record.
constexpr size_t MBR_TABLE = 446;
constexpr size_t MBR_ENTRY_SIZE = 16;
constexpr size_t MBR_ENTRIES = 4;
constexpr size_t MBR_ENTRY_STATUS = 0;  // 00h, or 80h: the one booted
constexpr size_t MBR_ENTRY_TYPE = 4;
constexpr size_t MBR_ENTRY_FIRST = 8;  // first sector, LBA
constexpr size_t MBR_ENTRY_COUNT = 12;
constexpr size_t SIGNATURE_55AA = 510;
constexpr uint8_t MBR_TYPE_GPT_GUARD = 0xEE;
constexpr uint8_t MBR_TYPE_NTFS_EXFAT = 0x07;

// The boot sector's fields (all within its first 512 bytes).
constexpr size_t BOOT_SECTOR_PART = 512;
constexpr size_t BOOT_OEM_NAME = 3;  // "EXFAT   ", "NTFS    " on volumes of those kinds
constexpr size_t BOOT_BYTES_PER_SECTOR = 11;
constexpr size_t BOOT_SECTORS_PER_CLUSTER = 13;
constexpr size_t BOOT_RESERVED_SECTORS = 14;
constexpr size_t BOOT_FAT_COUNT = 16;
constexpr size_t BOOT_ROOT_ENTRIES = 17;
constexpr size_t BOOT_TOTAL_SECTORS_16 = 19;
constexpr size_t BOOT_MEDIA = 21;
constexpr size_t BOOT_FAT_SECTORS_16 = 22;
constexpr size_t BOOT_TOTAL_SECTORS_32 = 32;
constexpr size_t BOOT_FLAGS_16 = 37;  // bit 0: in use / not closed cleanly
constexpr size_t BOOT_FAT_SECTORS_32 = 36;
constexpr size_t BOOT_MIRRORING = 40;  // bit 7: only the FAT in bits 0-3 is active
constexpr size_t BOOT_ROOT_CLUSTER = 44;
constexpr size_t BOOT_FLAGS_32 = 65;
constexpr uint32_t BOOT_FLAG_DIRTY = 0x01;
constexpr uint32_t MIRRORING_OFF = 0x80;
constexpr uint32_t ACTIVE_FAT_MASK = 0x0F;

// FAT entry 1's clean bit: clear while the volume is in use.
constexpr uint32_t FAT16_CLEAN_BIT = 0x8000;
constexpr uint32_t FAT32_CLEAN_BIT = 0x08000000;
constexpr uint32_t FAT32_ENTRY_MASK = 0x0FFFFFFF;
// The cluster counts at which FAT12 gives way to FAT16, FAT16 to FAT32.
constexpr uint64_t FAT16_MIN_CLUSTERS = 4085;
constexpr uint64_t FAT32_MIN_CLUSTERS = 65525;

// A directory entry.
constexpr size_t DIRECTORY_ENTRY_SIZE = 32;
constexpr size_t ENTRY_NAME = 0;  // 8 bytes, then the extension's 3
constexpr size_t ENTRY_NAME_SIZE = 8;
constexpr size_t ENTRY_EXTENSION = 8;
constexpr size_t ENTRY_EXTENSION_SIZE = 3;
constexpr size_t ENTRY_SHORT_NAME_SIZE = 11;
constexpr size_t ENTRY_ATTRIBUTES = 11;
constexpr size_t ENTRY_FIRST_CLUSTER_HIGH = 20;  // FAT32
constexpr size_t ENTRY_TIME = 22;
constexpr size_t ENTRY_DATE = 24;
constexpr size_t ENTRY_FIRST_CLUSTER = 26;
constexpr size_t ENTRY_SIZE = 28;
constexpr uint8_t ENTRY_END = 0x00;       // first byte: no entries follow
constexpr uint8_t ENTRY_DELETED = 0xE5;   // first byte
constexpr uint8_t ENTRY_KANJI_E5 = 0x05;  // first byte standing for a real E5
constexpr uint8_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint8_t ATTRIBUTE_LABEL = 0x08;
constexpr uint8_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint8_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint8_t ATTRIBUTE_LONG_NAME = 0x0F;  // of the low six bits
constexpr uint8_t ATTRIBUTE_KIND_MASK = 0x3F;

// A VFAT long-name entry: 13 UTF-16 characters at these offsets.
constexpr size_t LONG_SEQUENCE = 0;  // the piece's number, 0x40 on the last
constexpr uint8_t LONG_LAST_PIECE = 0x40;
constexpr uint8_t LONG_NUMBER_MASK = 0x1F;
constexpr size_t LONG_CHECKSUM = 13;  // of the 8.3 name it belongs to
constexpr uint32_t LONG_PIECE_CHARACTERS = 13;
constexpr uint8_t LONG_CHARACTER_AT[LONG_PIECE_CHARACTERS] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
