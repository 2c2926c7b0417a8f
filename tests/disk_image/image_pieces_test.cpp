// The image layer's pieces over small volumes built byte by byte: the
// FAT table's kind and entries, long names, the target's stamp and second
// look, and positions past 4 GiB. The real tools' images are in
// disk_image_test.py.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "storage/boot_sector.h"
#include "storage/fat_table.h"
#include "storage/image_target.h"
#include "storage/long_name.h"
#include "storage/short_name.h"
#include "temp_dir.h"

namespace {

// Stores the low 16 bits of v, low byte first, as FAT structures hold their numbers; higher bits
// are dropped.
void put16(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    put16(d, at, v & 0xFFFF);
    put16(d, at + 2, v >> 16);
}

// A boot sector's fields: FAT12/16 layout unless fat32 is set.
struct Layout {
    // Data clusters only: the two reserved FAT entries come on top, so cluster numbers run from 2
    // to clusters + 1.
    uint32_t clusters;
    uint32_t fatSectors;
    bool fat32;
    uint32_t sectorsPerCluster = 1;
    uint32_t rootEntries = 16;
};

constexpr uint32_t SECTOR = 512;

// Builds one sector of a volume with one reserved sector and two FAT copies; the root directory
// has its own area only in the FAT12/16 layout.
std::vector<uint8_t> bootSector(const Layout& layout) {
    std::vector<uint8_t> sector(SECTOR);
    const uint32_t rootEntries = layout.fat32 ? 0 : layout.rootEntries;
    // Rounded up to whole sectors: 16 entries of 32 bytes fill exactly one.
    const uint64_t rootSectors = (rootEntries * 32 + SECTOR - 1) / SECTOR;
    const uint64_t total =
        1 + 2ull * layout.fatSectors + rootSectors + uint64_t{layout.clusters} * layout.sectorsPerCluster;
    put16(sector, 11, SECTOR);
    sector[13] = static_cast<uint8_t>(layout.sectorsPerCluster);
    put16(sector, 14, 1);
    sector[16] = 2;
    put16(sector, 17, rootEntries);
    sector[21] = 0xF8;
    // Only one of the two total fields is filled and the other stays zero. 4084 clusters with
    // 32-sector FATs make 4150 sectors, which fit the 16-bit field; 65524 clusters with 256-sector
    // FATs make 66038, which do not.
    if (total < 0x10000 && !layout.fat32)
        put16(sector, 19, static_cast<uint32_t>(total));
    else
        put32(sector, 32, static_cast<uint32_t>(total));
    if (layout.fat32) {
        // The 16-bit FAT size at 22 stays zero here, which is how FAT32 is told from the older
        // layout; the root directory is a chain starting at cluster 2.
        put32(sector, 36, layout.fatSectors);
        put32(sector, 44, 2);
    } else {
        put16(sector, 22, layout.fatSectors);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

// Must add up the same areas as the total in bootSector, or the image would be shorter or longer
// than its boot sector says. 60 clusters with one-sector FATs give 64 sectors, 32768 bytes.
uint64_t volumeBytes(const Layout& layout) {
    const uint64_t rootSectors = layout.fat32 ? 0 : (layout.rootEntries * 32 + SECTOR - 1) / SECTOR;
    return (1 + 2ull * layout.fatSectors + rootSectors + uint64_t{layout.clusters} * layout.sectorsPerCluster) * SECTOR;
}

// The bytes written at 0 of a sparse file of size bytes.
std::string writeImage(const TempDir& dir, const std::vector<uint8_t>& bytes, uint64_t size) {
    // The name is fixed, so a second call with the same folder overwrites the image in place;
    // tests use this to change bytes behind an open target.
    std::string path = dir.file("volume.img");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Grows the file with zeros, so only the leading bytes need be held in memory even for a
    // volume of many gigabytes.
    std::filesystem::resize_file(path, size);
    return path;
}

// Opens file, container and volume in turn and stops at the first that fails, leaving opened
// false. Declare it after the TempDir: locals are destroyed in reverse order, so the file is
// closed before its folder is removed.
struct OpenedVolume {
    FileHandle file{};
    DiskContainer disk{};
    FatVolume volume{};
    ImageReason reason{};
    bool opened = false;
    explicit OpenedVolume(const std::string& path) {
        if (!fileOpen(path.c_str(), &file) || !openContainer(file, disk, reason)) return;
        // The volume starts at 0 and takes the whole disk: these images have no partition table.
        opened = openVolume(disk, 0, disk.diskSize, volume, reason);
    }
    ~OpenedVolume() { fileClose(file); }
};

// Tries both sides of the limits at 4085 and 65525 clusters. Each FAT is large enough for its
// clusters (65526 two-byte entries need 131052 of the 131072 bytes in 256 sectors), so a refusal
// can not come from a short table.
TEST(FatTableTest, TheKindFollowsTheClusterCountAndTheLayoutMustAgree) {
    struct Case {
        const char* name;
        Layout layout;
        uint32_t bits;  // 0: refused as ambiguous
    } cases[] = {
        {"4084 clusters: FAT12", {4084, 32, false}, 12},
        {"4085 clusters: FAT16", {4085, 32, false}, 16},
        {"65524 clusters: FAT16", {65524, 256, false}, 16},
        {"65525 clusters in a FAT16 layout", {65525, 256, false}, 0},
        {"65525 clusters: FAT32", {65525, 512, true}, 32},
        {"65524 clusters in a FAT32 layout", {65524, 512, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        OpenedVolume opened(writeImage(dir, bootSector(c.layout), volumeBytes(c.layout)));
        if (c.bits == 0) {
            EXPECT_FALSE(opened.opened);
            // The reason is checked too, so that a refusal on other grounds does not pass.
            EXPECT_NE(std::string(opened.reason.text).find("ambiguous"), std::string::npos) << opened.reason.text;
            continue;
        }
        ASSERT_TRUE(opened.opened) << opened.reason.text;
        EXPECT_EQ(opened.volume.fatBits, c.bits);
        // Clusters 2 to count + 1, the last one counted.
        EXPECT_EQ(opened.volume.clusterCount, c.layout.clusters);
        // With 4084 clusters, 4085 is the last valid number and 4086 the first beyond.
        EXPECT_TRUE(isCluster(opened.volume, c.layout.clusters + 1));
        EXPECT_FALSE(isCluster(opened.volume, c.layout.clusters + 2));
    }
}

// FAT entries written as each kind packs them, read back one by one and in
// the one pass, the last cluster's among them.
TEST(FatTableTest, EveryEntryReadsBackOneByOneAndInThePass) {
    // FAT12 with the last cluster's entry first or second of its pair.
    const Layout layouts[] = {{60, 1, false}, {61, 1, false}, {4101, 17, false}, {65531, 513, true}};
    // 60 clusters end at number 61, odd and so the second of its pair; 61 end at 62, the first of
    // one. 4101 clusters need 4103 two-byte entries, 8206 bytes, so the last few lie in a 17th
    // sector.
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.clusters);
        const uint32_t bits = layout.clusters < 4085 ? 12 : layout.clusters < 65525 ? 16 : 32;
        std::vector<uint8_t> bytes = bootSector(layout);
        const size_t fat = SECTOR;
        bytes.resize(fat + 2 * size_t{layout.fatSectors} * SECTOR);
        std::vector<uint32_t> values(layout.clusters + 2);
        uint32_t seed = 12345;
        for (uint32_t c = 0; c < values.size(); ++c) {
            // A fixed seed gives the same entries on every run, so a failure can be repeated.
            seed = seed * 1103515245 + 12345;
            const uint32_t mask = bits == 12 ? 0xFFF : bits == 16 ? 0xFFFF : 0x0FFFFFFF;
            values[c] = (seed >> 3) & mask;
            if ((c >= 20 && c < 45) || (c >= 1000 && c < 1031)) values[c] = 0;  // runs of free entries
            // Without this the last entry could be zero by chance, and a pass that stopped one
            // short would go unnoticed.
            if (c + 1 == values.size()) values[c] |= 1;                         // the last one used
            // FAT16 and FAT32 keep a "cleanly unmounted" bit in entry 1; the random value might
            // leave it clear and mark the volume dirty. FAT12 has no such bit.
            if (c == 1) values[c] |= bits == 16 ? 0x8000 : bits == 32 ? 0x08000000 : 0;
            for (size_t copy = 0; copy < 2; ++copy) {
                const size_t base = fat + copy * layout.fatSectors * SECTOR;
                if (bits == 32) {
                    // The expected value has these bits clear, so a reader that fails to mask them
                    // off is caught.
                    put32(bytes, base + c * 4, values[c] | 0xA0000000);  // the top four bits are not the entry's
                } else if (bits == 16) {
                    put16(bytes, base + c * 2, values[c]);
                } else {
                    // Two FAT12 entries share three bytes, so the neighbour's four bits must be
                    // kept. Entry 4 takes the low 12 bits of the pair at byte 6, entry 5 the high
                    // 12 bits of the pair at byte 7; 0xABC in entry 5 leaves 0xAB in byte 8.
                    const size_t at = base + c * 3 / 2;
                    const uint32_t pair = bytes[at] | bytes[at + 1] << 8;
                    put16(bytes, at, c & 1 ? (pair & 0x000F) | values[c] << 4 : (pair & 0xF000) | values[c]);
                }
            }
        }
        TempDir dir;
        OpenedVolume opened(writeImage(dir, bytes, volumeBytes(layout)));
        ASSERT_TRUE(opened.opened) << opened.reason.text;
        FatVolume& volume = opened.volume;
        for (uint32_t c = 0; c < values.size(); ++c) {
            uint32_t value;
            ASSERT_TRUE(readFatEntry(volume, 1, c, &value)) << c;
            ASSERT_EQ(value, values[c]) << c;
        }
        uint32_t beyond;
        // The FAT's last sector still has room at this index, so the refusal must come from the
        // cluster count and not from the table's size.
        EXPECT_FALSE(readFatEntry(volume, 0, layout.clusters + 2, &beyond));
        // Runs of free entries too, which the pass goes over unvisited.
        static FatScan scan;
        std::vector<uint32_t> seen;
        ASSERT_TRUE(scanFat(volume, scan, [&](uint32_t cluster, uint32_t value) {
            EXPECT_EQ(value, values[cluster]) << cluster;
            EXPECT_NE(value, 0u);
            seen.push_back(cluster);
        }));
        std::vector<uint32_t> used;
        // Starts at 2 because entries 0 and 1 belong to no cluster. Comparing whole lists also
        // checks that the pass goes in ascending order and visits nothing twice.
        for (uint32_t c = 2; c < values.size(); ++c)
            if (values[c] != 0) used.push_back(c);
        EXPECT_EQ(seen, used);
    }
}

TEST(FatTableTest, PositionsPastFourGibibytesDoNotWrap) {
    // A FAT32 volume of 9 GiB whose FAT copies are each over 4 GiB: its
    // data area and clusters lie where 64-bit sums put them.
    const Layout layout{1 << 21, (4u << 21) + 8, true, 8};
    TempDir dir;
    OpenedVolume opened(writeImage(dir, bootSector(layout), volumeBytes(layout)));
    ASSERT_TRUE(opened.opened) << opened.reason.text;
    const FatVolume& volume = opened.volume;
    // 8388616 sectors of 512 bytes are 4 GiB and 4096 bytes; a 32-bit product would leave just
    // 4096.
    EXPECT_EQ(volume.fatBytes, uint64_t{layout.fatSectors} * SECTOR);
    EXPECT_EQ(volume.dataPosition, (1 + 2 * uint64_t{layout.fatSectors}) * SECTOR);
    // Numbering starts at 2, so cluster 2000002 lies 2000000 clusters of 4096 bytes into the data
    // area, at 8192000000 bytes.
    EXPECT_EQ(clusterPosition(volume, 2000002), volume.dataPosition + uint64_t{2000000} * 4096);
    // Keeps the test honest: if the layout or cluster number were made smaller, the offset might
    // fit 32 bits and prove nothing.
    EXPECT_GT(clusterPosition(volume, 2000002) - volume.dataPosition, uint64_t{1} << 32);
}

// ---- names ------------------------------------------------------------------

TEST(NamesTest, CaseFoldsAndCp437) {
    // Typed against an 8.3 name: CP437's own upper case, CP437 only.
    uint8_t entry[32] = {};
    // 0x8E is the capital A with diaeresis in CP437. Name and extension are padded with spaces to
    // 8 and 3 bytes and stored without a dot.
    std::memcpy(entry, "\x8ERGER   COM", 11);
    // The first two are typed in UTF-8, the third with the raw CP437 byte of the small letter.
    for (const char* typed : {"ärger.com", "ÄRGER.COM", "\x84rger.com"})
        EXPECT_TRUE(shortNameMatches(entry, typed, std::strlen(typed))) << typed;
    // An accent is not dropped, the extension must match in full length, and a Cyrillic letter
    // that merely looks like the stored one does not count.
    for (const char* typed : {"arger.com", "ärger.co", "ärger.comx", "Ӓrger.com"})
        EXPECT_FALSE(shortNameMatches(entry, typed, std::strlen(typed))) << typed;
    // Long names: simple case folding, Latin-1 and Cyrillic.
    const struct {
        uint32_t upper, lower;
    } pairs[] = {{'Q', 'q'},     {0xC4, 0xE4},   {0xDE, 0xFE},   {0x178, 0xFF},  {0x401, 0x451}, {0x40F, 0x45F},
                 {0x410, 0x430}, {0x42F, 0x44F}, {0x460, 0x461}, {0x4C1, 0x4C2}, {0xB5, 0x3BC}};
    // Compares the two folded values, so it does not matter whether folding goes to upper or lower
    // case. The pairs cover different distances: 0x20 in Latin-1, 0x50 from 0x401, and neighbours
    // such as 0x460 and 0x461.
    for (const auto& pair : pairs) EXPECT_EQ(foldCase(pair.upper), foldCase(pair.lower)) << std::hex << pair.upper;
    // The multiplication and division signs, 0xD7 and 0xF7, lie 0x20 apart amid the Latin-1
    // letters, so folding that whole range by one offset would wrongly join them.
    for (uint32_t other : {0xD7u, 0xF7u, 0xDFu, 0x2116u}) EXPECT_EQ(foldCase(other), other) << std::hex << other;
}

// ---- a tiny FAT12 volume with files ------------------------------------------

// 60 clusters of one 512-byte sector: FATs at 512 and 1024, the root at
// 1536 (16 entries), cluster c at 2048 + (c - 2) * 512.
struct TinyVolume {
    static constexpr Layout LAYOUT{60, 1, false};
    std::vector<uint8_t> bytes = bootSector(LAYOUT);
    size_t rootUsed = 0;
    TinyVolume() {
        bytes.resize(volumeBytes(LAYOUT));
        // Entries 0 and 1 are reserved; the low byte of the first repeats the media byte 0xF8 of
        // the boot sector.
        link(0, 0xFF8);
        link(1, 0xFFF);
    }
    // Writes the entry into both FAT copies, so that they agree, and keeps the four bits that
    // belong to the neighbouring entry.
    void link(uint32_t cluster, uint32_t value) {
        for (size_t base : {size_t{512}, size_t{1024}}) {
            const size_t at = base + cluster * 3 / 2;
            const uint32_t pair = bytes[at] | bytes[at + 1] << 8;
            put16(bytes, at, cluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value);
        }
    }
    // An entry in the root; where it lies.
    size_t entry(const char* elevenBytes, uint8_t attributes, uint32_t cluster, uint32_t size) {
        // Entries lie on the disk in the order of the calls. There is room for 16, pieces
        // included: a 17th would land at 2048, inside cluster 2.
        const size_t at = 1536 + 32 * rootUsed++;
        std::memcpy(&bytes[at], elevenBytes, 11);
        bytes[at + 11] = attributes;
        put16(bytes, at + 26, cluster);
        put32(bytes, at + 28, size);
        return at;
    }
    // A long-name piece numbered sequence with checksum, 13 characters of text.
    void piece(uint8_t sequence, uint8_t checksum, const char16_t* text) {
        const size_t at = 1536 + 32 * rootUsed++;
        bytes[at] = sequence;
        bytes[at + 11] = 0x0F;
        bytes[at + 13] = checksum;
        bool ended = false;
        for (size_t i = 0; i < 13; ++i) {
            // Text shorter than 13 characters gets its terminating zero and then 0xFFFF:
            // "Guard.com" fills places 0 to 8, the zero goes in 9 and 0xFFFF in 10 to 12. Once
            // ended, text is not read again, so nothing past its terminator is touched.
            const uint32_t c = ended ? 0xFFFF : text[i];
            put16(bytes, at + LONG_CHARACTER_AT[i], c);
            ended = ended || c == 0;
        }
    }
    // A file of one cluster at cluster, its bytes filled.
    size_t file(const char* elevenBytes, uint32_t cluster, uint8_t fill = 0x5A) {
        // An end-of-chain mark, so the file is this one cluster, matching the size of 512 below.
        // Cluster 5 has its data at 2048 + 3 * 512 = 3584.
        link(cluster, 0xFFF);
        std::memset(&bytes[2048 + (cluster - 2) * 512], fill, 512);
        return entry(elevenBytes, 0x20, cluster, 512);
    }
};

// The checksum that ties long-name pieces to their short name, taken over the 11 stored bytes; the
// rest of the entry is left zero.
uint8_t checksumOf(const char* elevenBytes) {
    uint8_t entry[32] = {};
    std::memcpy(entry, elevenBytes, 11);
    return shortNameChecksum(entry);
}

// Opens a file inside an image by the "image::path" form. The target is static and shared by all
// instances, so one must be destroyed before the next is made; the tests use inner blocks for
// that.
struct OpenedTarget {
    static ImageTarget target;
    ImageReason reason{};
    bool opened;
    OpenedTarget(const std::string& image, const char* path, FileAccess access = FileAccess::UPDATE) {
        // Clears a clock left by an earlier test; a test that wants its own must set it after
        // construction.
        target.clock = nullptr;
        opened = openImageTarget(target, (image + "::" + path).c_str(), access, reason);
    }
    ~OpenedTarget() {
        if (opened) fileClose(target.image);
    }
};
ImageTarget OpenedTarget::target;

// The short name must open the file in every case, whatever pieces stand before it; the long name
// only when they form a whole, matching set.
TEST(LongNameTest, StrayAndOrphanedPiecesAreNoName) {
    const uint8_t sum = checksumOf("DIMGUARDCOM");
    struct Case {
        const char* name;
        void (*pieces)(TinyVolume& v, uint8_t sum);
        bool longNameOpens;
    } cases[] = {
        {"a whole long name", [](TinyVolume& v, uint8_t s) { v.piece(0x41, s, u"Guard.com"); }, true},
        // A piece numbered 0 (its sequence byte 20h: not the end of the
        // directory) after a complete name: ignored as DOS ignores it,
        // and what was gathered is no name any more.
        {"a piece numbered 0 after it",
         [](TinyVolume& v, uint8_t s) {
             // In a sequence byte, 0x40 marks the name's last piece and the low bits give its
             // number, so 0x41 is a complete name of one piece.
             v.piece(0x41, s, u"Guard.com");
             v.piece(0x20, s, u"Zzzzzzzzzzzzz");
         },
         false},
        {"a last piece numbered 0", [](TinyVolume& v, uint8_t s) { v.piece(0x40, s, u"Guard.com"); }, false},
        {"an orphaned long name: another checksum",
         [](TinyVolume& v, uint8_t s) { v.piece(0x41, static_cast<uint8_t>(s + 1), u"Guard.com"); }, false},
        {"pieces out of order",
         [](TinyVolume& v, uint8_t s) {
             // The last piece comes first on the disk and says there are two, but the next is
             // numbered 2 again instead of 1, so the name is never completed.
             v.piece(0x42, s, u"ab");
             v.piece(0x02, s, u"Guard.comxxxx");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinyVolume volume;
        // Must come before the file's own entry: a long name's pieces stand directly ahead of the
        // short entry they describe.
        c.pieces(volume, sum);
        volume.file("DIMGUARDCOM", 5);
        TempDir dir;
        const std::string image = writeImage(dir, volume.bytes, volume.bytes.size());
        {
            OpenedTarget byShortName(image, "/DIMGUARD.COM");
            EXPECT_TRUE(byShortName.opened) << byShortName.reason.text;
        }
        // Typed in other letter case than the stored "Guard.com", so the match relies on case
        // folding as well.
        OpenedTarget byLongName(image, "/guard.COM");
        EXPECT_EQ(byLongName.opened, c.longNameOpens) << byLongName.reason.text;
    }
}

// ---- the target's save steps ------------------------------------------------

bool fixedClock(LocalTime* time) {
    *time = LocalTime{2024, 5, 6, 7, 8, 9};
    return true;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ImageTargetTest, TheStampIsTheClocksTimeInDosUnits) {
    TinyVolume volume;
    const size_t entry = volume.file("DIMGUARDCOM", 7);
    // Clears the archive attribute that file() sets, so that finding 0x20 afterwards shows that
    // the stamp put it there.
    volume.bytes[entry + 11] = 0;
    TempDir dir;
    const std::string image = writeImage(dir, volume.bytes, volume.bytes.size());
    OpenedTarget opened(image, "/DIMGUARD.COM");
    ASSERT_TRUE(opened.opened) << opened.reason.text;
    opened.target.clock = fixedClock;
    // Another program's change to a byte the stamp does not own stays.
    std::vector<uint8_t> changed = fileBytes(image);
    // Written after the target was opened: a stamp that put back the whole entry as first read
    // would undo this byte.
    changed[entry + 13] = 0x77;
    writeImage(dir, changed, changed.size());
    ASSERT_EQ(innerFileStamp(opened.target), FileResult::OK);
    const std::vector<uint8_t> after = fileBytes(image);
    EXPECT_EQ(after[entry + 11], 0x20);
    EXPECT_EQ(after[entry + 13], 0x77);
    // DOS keeps seconds in steps of two, so 9 seconds are stored as 4; 07:08:09 becomes 0x3904.
    EXPECT_EQ(after[entry + 22] | after[entry + 23] << 8, 7 << 11 | 8 << 5 | 9 / 2);
    // Years count from 1980, so 2024 is stored as 44 and 6 May 2024 becomes 0x58A6.
    EXPECT_EQ(after[entry + 24] | after[entry + 25] << 8, (2024 - 1980) << 9 | 5 << 5 | 6);
    // Outside the 32-byte entry the stamp may change nothing, in the FATs, the file's data or the
    // other entries.
    for (size_t p = 0; p < after.size(); ++p) {
        if (p < entry || p >= entry + 32) {
            ASSERT_EQ(after[p], changed[p]) << p;
        }
    }
}

// Flips one bit of a directory entry behind an open target. Changes to what identifies the file or
// its extent must be noticed; changes to its times alone must not.
TEST(ImageTargetTest, TheSecondLookComparesNameAttributesClusterAndSize) {
    const struct {
        const char* name;
        size_t offset;
        bool unchanged;
    } cases[] = {
        {"the name", 3, false},           {"the extension", 10, false},       {"the attributes", 11, false},
        {"the first cluster", 26, false}, {"its high word", 21, false},       {"the size", 29, false},
        {"the time only", 22, true},      {"the access date only", 18, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TinyVolume volume;
        const size_t entry = volume.file("DIMGUARDCOM", 9);
        TempDir dir;
        const std::string image = writeImage(dir, volume.bytes, volume.bytes.size());
        OpenedTarget opened(image, "/DIMGUARD.COM");
        ASSERT_TRUE(opened.opened) << opened.reason.text;
        // Checked before any change, so that a function that always answered false would fail
        // here.
        EXPECT_TRUE(innerFileEntryUnchanged(opened.target));
        std::vector<uint8_t> changed = fileBytes(image);
        // One bit is enough: at offset 29 it turns the size from 512 into 768, at 11 it sets the
        // read-only attribute.
        changed[entry + c.offset] ^= 0x01;
        writeImage(dir, changed, changed.size());
        EXPECT_EQ(innerFileEntryUnchanged(opened.target), c.unchanged);
    }
}

TEST(ImageTargetTest, ReadOnlyFilesOpenOnlyForReading) {
    TinyVolume volume;
    const size_t entry = volume.file("DIMGUARDCOM", 4);
    // Sets the read-only attribute beside the archive one, making 0x21.
    volume.bytes[entry + 11] |= 0x01;
    TempDir dir;
    const std::string image = writeImage(dir, volume.bytes, volume.bytes.size());
    {
        // Opens with the default access, UPDATE, which must be refused with a reason that tells
        // the user what is still possible.
        OpenedTarget change(image, "/DIMGUARD.COM");
        EXPECT_FALSE(change.opened);
        EXPECT_STREQ(change.reason.text, "the file is read-only: its settings can be shown, not changed");
    }
    // The same image opens for reading, so the refusal above comes from the access asked for and
    // not from a damaged volume.
    OpenedTarget list(image, "/DIMGUARD.COM", FileAccess::READ);
    EXPECT_TRUE(list.opened) << list.reason.text;
}

}  // namespace
