/*
 * Reads a FAT12, FAT16 or FAT32 volume inside a disk image. openVolume checks the boot sector and
 * sets the positions and sizes that the other functions rely on, so it has to succeed first. From
 * there findFile turns a path into a directory entry, mapChain turns an entry's first cluster and
 * size into runs of clusters, and walkTree lists the files; directory reading goes through
 * walkDirectory and FAT reading through readFatEntry. The FAT window, the stack of pending
 * directories and mapChain's sort table are static, so the code serves one caller at a time. A
 * refused step returns false and leaves its text in reason.
 */
#include "fat_volume.h"

#if DGSETUP_DISK_IMAGES

namespace {

// Built byte by byte, so neither the alignment of p nor the host's byte order matters.
uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// Zero needs its own test: 0 & (0 - 1) is 0 and would pass as a power of two.
bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Reads inside the volume only.
bool readVolume(const FatVolume& volume, uint64_t position, void* buffer, size_t length) {
    // The length is held against what remains after position, not added to it, so a huge length
    // can not wrap round the end. The subtraction relies on the test of position before it.
    if (position < volume.start || position > volume.end || length > volume.end - position) return false;
    return containerRead(*volume.disk, position, buffer, length) == FileResult::OK;
}

// A window on one FAT copy: the whole-FAT pass for cross-links reads it a
// block at a time, not an entry at a time.
constexpr uint32_t WINDOW_SIZE = 8192;
// position is counted from the start of the disk, not of the FAT copy, so one window can serve
// whichever copy was read last. Only the first length bytes are filled.
struct FatWindow {
    bool valid;
    uint64_t position;
    uint32_t length;
    uint8_t bytes[WINDOW_SIZE];
};
// It does not record which disk it was read from; that is why openVolume invalidates it.
FatWindow window;

uint32_t endOfChain(const FatVolume& volume) {
    return volume.fatBits == 12 ? 0xFF8u : volume.fatBits == 16 ? 0xFFF8u : 0x0FFFFFF8u;
}

// Cluster numbers start at 2, so a volume of 100 clusters has numbers 2 to 101.
bool isCluster(const FatVolume& volume, uint32_t value) { return value >= 2 && value <= volume.clusterCount + 1; }

// The ones DOS and fsck take for the end of a chain, and the bad-cluster mark.
bool endsChain(const FatVolume& volume, uint32_t value) { return value >= endOfChain(volume); }
// For FAT16 this is 0xFFF7. openVolume's limits on the cluster count keep the mark above every
// real cluster number.
bool marksBad(const FatVolume& volume, uint32_t value) { return value == endOfChain(volume) - 1; }

bool fatEntryOf(FatVolume& volume, uint32_t cluster, uint32_t* value) {
    return readFatEntry(volume, volume.activeFat, cluster, value);
}

// Brent's cycle check over a chain, in constant memory: a cluster seen at
// the last power-of-two step coming round again means a loop.
struct LoopCheck {
    // Starts as 0, which is no data cluster, so no valid link matches it before the first mark is
    // set.
    uint32_t mark;
    uint32_t steps;
    uint32_t span;
};

// In a loop 5, 6, 7, 5, 6, 7 the first call marks 5 and the third marks 7 with a span of 4; the
// sixth call meets 7 again and returns true.
bool comesRound(LoopCheck& check, uint32_t cluster) {
    if (cluster == check.mark) return true;
    if (++check.steps == check.span) {
        check.mark = cluster;
        // The doubling lets the span outgrow a loop of any length, and moves the mark past
        // clusters that lead into the loop without being part of it.
        check.span *= 2;
        check.steps = 0;
    }
    return false;
}

// Only ASCII letters change; the bytes of a longer UTF-8 sequence have to match exactly.
char foldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The 8.3 name as DOS shows it, NAME.EXT; its length.
size_t shortNameOf(const uint8_t* entry, char (&name)[13]) {
    size_t used = 0;
    size_t base = 8;
    while (base > 0 && entry[base - 1] == ' ') --base;
    // A first byte of E5h marks a deleted entry, so a name that really begins with that character
    // is stored with 05h and turned back here.
    for (size_t i = 0; i < base; ++i) name[used++] = static_cast<char>(i == 0 && entry[0] == 0x05 ? 0xE5 : entry[i]);
    size_t extension = 3;
    while (extension > 0 && entry[8 + extension - 1] == ' ') --extension;
    // The dot is not stored: "README" with a blank extension gives README, "A" with "TXT" gives
    // A.TXT.
    if (extension > 0) name[used++] = '.';
    for (size_t i = 0; i < extension; ++i) name[used++] = static_cast<char>(entry[8 + i]);
    name[used] = 0;
    return used;
}

// The 8.3 name against one part of the path.
bool shortNameMatches(const uint8_t* entry, const char* part, size_t length) {
    // Eight characters, the dot, three characters and the terminator.
    char name[13];
    // The lengths are compared first because part is not terminated at length; it runs on into the
    // rest of the path.
    if (shortNameOf(entry, name) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (foldCase(name[i]) != foldCase(part[i])) return false;
    return true;
}

// Rotates the sum right by one bit and adds the next byte, modulo 256. It runs over the 11 bytes
// as stored, padding blanks included, not over the NAME.EXT form, because the long name's pieces
// carry the sum of the stored form.
uint8_t shortNameChecksum(const uint8_t* entry) {
    uint8_t sum = 0;
    for (size_t i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    return sum;
}

constexpr uint32_t LONG_NAME_PIECES = 20;  // 20 x 13 characters: 260, the longest name
constexpr uint32_t PIECE_CHARACTERS = 13;
// Byte offsets of the 16-bit characters in a long-name entry. The gaps at 11 to 13 and 26 to 27
// hold the attributes, type, checksum and cluster field.
constexpr uint8_t PIECE_OFFSETS[PIECE_CHARACTERS] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The long name gathered from the entries before an 8.3 entry: its pieces
// come last first, each numbered and carrying the checksum of the 8.3 name.
struct LongName {
    // UTF-16 in reading order: piece 1 fills the first 13 places although it is read last.
    uint16_t characters[LONG_NAME_PIECES * PIECE_CHARACTERS];
    uint32_t pieces;   // 0: none under way
    uint32_t waiting;  // the number of the piece that must come next
    // Taken from the piece read first; the later ones must carry the same.
    uint8_t checksum;
};

// A name of 20 characters comes as 42h, then 01h. The first sets pieces and waiting to 2 and fills
// places 13 to 25, the second fills 0 to 12 and brings waiting to 0, which marks the name
// complete. A piece out of turn drops what was gathered.
void takePiece(LongName& name, const uint8_t* entry) {
    uint32_t number = entry[0] & 0x1F;
    if (entry[0] & 0x40) {
        name.pieces = 0;
        // Five bits can count to 31, but there is room for 20 pieces only.
        if (number == 0 || number > LONG_NAME_PIECES) return;
        name.pieces = number;
        name.waiting = number;
        name.checksum = entry[13];
    } else if (name.pieces == 0 || number != name.waiting || entry[13] != name.checksum) {
        name.pieces = 0;
        return;
    }
    for (uint32_t i = 0; i < PIECE_CHARACTERS; ++i)
        name.characters[(number - 1) * PIECE_CHARACTERS + i] = static_cast<uint16_t>(le16(entry + PIECE_OFFSETS[i]));
    --name.waiting;
}

// The long name, as UTF-8, against one part of the path, ASCII letters
// case-blind.
bool longNameMatches(const LongName& name, const char* part, size_t length) {
    const uint32_t count = name.pieces * PIECE_CHARACTERS;
    size_t at = 0;
    // A name that fills its last piece exactly, 13 or 26 characters for instance, has no
    // terminating zero, so count ends the loop as well.
    for (uint32_t i = 0; i < count && name.characters[i] != 0; ++i) {
        uint32_t code = name.characters[i];
        // Joins a surrogate pair into one code: D83Dh, DE00h gives 10000h + F400h + 200h = 1F600h.
        // A surrogate without its partner stays as it is and is encoded in three bytes.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && name.characters[i + 1] >= 0xDC00 &&
            name.characters[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (name.characters[++i] - 0xDC00);
        char bytes[4];
        size_t size = 0;
        if (code < 0x80) {
            bytes[size++] = static_cast<char>(code);
        } else if (code < 0x800) {
            // The character E9h becomes the bytes C3h A9h.
            bytes[size++] = static_cast<char>(0xC0 | code >> 6);
            bytes[size++] = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes[size++] = static_cast<char>(0xE0 | code >> 12);
            bytes[size++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[size++] = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes[size++] = static_cast<char>(0xF0 | code >> 18);
            bytes[size++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes[size++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[size++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        // at is checked before part[at] is read, so a long name that outlasts the path part never
        // reads beyond it.
        for (size_t k = 0; k < size; ++k, ++at)
            if (at >= length || foldCase(bytes[k]) != foldCase(part[at])) return false;
    }
    // Without this a long name that is only the beginning of the part would match.
    return at == length;
}

// Read-only, hidden, system and label all at once, which no ordinary entry has; it is compared
// after masking with 3Fh.
constexpr uint32_t LONG_NAME_ATTRIBUTES = 0x0F;
constexpr uint8_t DELETED = 0xE5;

// A directory read in slices: the fixed root of FAT12/16 or a cluster
// chain. visit(position, entry) returns true to stop; the walk stops too
// at the entry that ends the directory.
constexpr uint32_t SLICE = 512;

// A true result means only that no read or link failed, whether visit stopped the walk or the
// directory ended; callers keep what they found in variables visit captures. The entry pointer
// leads into the slice buffer, so visit must copy what it wants to keep.
template <typename Visit>
bool walkDirectory(FatVolume& volume, uint32_t firstCluster, Visit visit, ImageReason& reason) {
    uint8_t slice[SLICE];
    if (firstCluster == 0 && volume.fatBits != 32) {
        // The fixed root lies outside the clusters and has no chain; rootBytes alone bounds it,
        // and the last slice may be short.
        for (uint32_t done = 0; done < volume.rootBytes; done += SLICE) {
            uint32_t length = volume.rootBytes - done < SLICE ? volume.rootBytes - done : SLICE;
            if (!readVolume(volume, volume.rootPosition + done, slice, length))
                return refuse(reason, "the root directory can not be read");
            for (uint32_t k = 0; k + DIRECTORY_ENTRY_SIZE <= length; k += DIRECTORY_ENTRY_SIZE)
                if (slice[k] == 0 || visit(volume.rootPosition + done + k, slice + k)) return true;
        }
        return true;
    }
    // Cluster 0 stands for the root on FAT32 too; a first-level directory's ".." entry stores 0 as
    // well.
    uint32_t cluster = firstCluster == 0 ? volume.rootCluster : firstCluster;
    LoopCheck loop{0, 0, 1};
    // The count is a second bound beside comesRound: no sound chain has more clusters than the
    // volume.
    for (uint32_t walked = 0;; ++walked) {
        if (!isCluster(volume, cluster) || walked > volume.clusterCount)
            return refuse(reason, "a directory's cluster chain is broken");
        const uint64_t position = clusterPosition(volume, cluster);
        // Sector sizes are powers of two from 512 up, so a cluster always divides into whole
        // slices.
        for (uint32_t done = 0; done < volume.clusterSize; done += SLICE) {
            if (!readVolume(volume, position + done, slice, SLICE))
                return refuse(reason, "a directory can not be read");
            for (uint32_t k = 0; k < SLICE; k += DIRECTORY_ENTRY_SIZE)
                if (slice[k] == 0 || visit(position + done + k, slice + k)) return true;
        }
        uint32_t next;
        if (!fatEntryOf(volume, cluster, &next)) return refuse(reason, "the FAT can not be read");
        // Must come before the link is used as a cluster; a bad mark is not an end and is refused
        // by isCluster on the next round.
        if (endsChain(volume, next)) return true;
        if (comesRound(loop, next)) return refuse(reason, "a directory's cluster chain loops");
        cluster = next;
    }
}

// The path up to one part's end, for a message.
bool refusePath(ImageReason& reason, const char* path, size_t end, const char* after) {
    refuse(reason, "");
    char shown[IMAGE_REASON_SIZE];
    // A long path is cut, which leaves 64 characters for the words after it and the terminator.
    size_t length = end < IMAGE_REASON_SIZE - 64 ? end : IMAGE_REASON_SIZE - 64;
    for (size_t i = 0; i < length; ++i) shown[i] = path[i];
    shown[length] = 0;
    addText(reason, shown);
    addText(reason, after);
    return false;
}

}  // namespace

// Tests only whether the fields are plausible one by one; openVolume checks that they fit
// together. A 16-bit total or FAT size of 0 means that the 32-bit field holds the value.
bool looksLikeBootSector(const uint8_t* sector) {
    uint32_t bytesPerSector = le16(sector + 11);
    uint32_t total = le16(sector + 19) != 0 ? le16(sector + 19) : le32(sector + 32);
    uint32_t fatSectors = le16(sector + 22) != 0 ? le16(sector + 22) : le32(sector + 36);
    uint8_t media = sector[21];
    return bytesPerSector >= 512 && bytesPerSector <= 4096 && isPowerOfTwo(bytesPerSector) &&
           isPowerOfTwo(sector[13]) && le16(sector + 14) != 0 && sector[16] != 0 && (media == 0xF0 || media >= 0xF8) &&
           total != 0 && fatSectors != 0;
}

// The fields of volume are filled in as the checks go on, so after a refusal it is only partly set
// and must not be used.
bool openVolume(DiskContainer& disk, uint64_t start, uint64_t size, FatVolume& volume, ImageReason& reason) {
    uint8_t sector[BOOT_SECTOR_PART];
    window.valid = false;
    volume = FatVolume{};
    volume.disk = &disk;
    volume.start = start;
    // A provisional end that lets readVolume reach the boot sector and nothing else; the real end
    // is set once the total has been checked.
    volume.end = start + (size < BOOT_SECTOR_PART ? size : BOOT_SECTOR_PART);
    if (size < BOOT_SECTOR_PART || !readVolume(volume, start, sector, sizeof sector) || !looksLikeBootSector(sector))
        return refuse(reason, "no FAT file system found");
    const uint32_t bytesPerSector = le16(sector + 11);
    const uint32_t sectorsPerCluster = sector[13];
    const uint32_t reserved = le16(sector + 14);
    const uint32_t fatCount = sector[16];
    const uint32_t rootEntries = le16(sector + 17);
    const uint64_t total = le16(sector + 19) != 0 ? le16(sector + 19) : le32(sector + 32);
    const bool fat32Layout = le16(sector + 22) == 0;
    const uint64_t fatSectors = fat32Layout ? le32(sector + 36) : le16(sector + 22);
    // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, 14 sectors of 512.
    const uint64_t rootSectors = (rootEntries * uint64_t{DIRECTORY_ENTRY_SIZE} + bytesPerSector - 1) / bytesPerSector;
    const uint64_t dataSector = reserved + fatCount * fatSectors + rootSectors;
    // Tested before the subtraction below, which would wrap round for unsigned values.
    if (dataSector >= total) return refuse(reason, "the boot sector leaves no room for data");
    // A floppy with 2880 sectors, 1 reserved, two FATs of 9 and 14 for the root has its data at
    // sector 33, so 2847 clusters of one sector, which makes it FAT12.
    const uint64_t clusters = (total - dataSector) / sectorsPerCluster;
    // With this limit the highest cluster number is 0x0FFFFFF4, below the bad-cluster mark.
    if (clusters == 0 || clusters > 0x0FFFFFF5 - 2)
        return refuse(reason, "the boot sector's cluster count is out of range");
    volume.clusterCount = static_cast<uint32_t>(clusters);
    volume.fatBits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    // The count says which FAT this is; a layout made for another kind
    // leaves readers to guess, and they guess differently.
    const uint64_t entryBytes =
        volume.fatBits == 12 ? ((clusters + 2) * 3 + 1) / 2 : (clusters + 2) * (volume.fatBits / 8);
    // The FAT must also have room for each cluster and the two leading entries. For 2847 FAT12
    // clusters that is (2849 * 3 + 1) / 2 = 4274 bytes, which fit in 9 sectors, 4608 bytes.
    if ((volume.fatBits == 32) != fat32Layout || (fat32Layout && rootEntries != 0) ||
        fatSectors * bytesPerSector < entryBytes)
        return refuse(reason, "ambiguous FAT layout: its FAT size and cluster count disagree");
    if (total * bytesPerSector > size)
        return refuse(reason, "the FAT volume runs past the end of its partition or image");
    // From here reads are held to the file system's own size, which may be less than the
    // partition's.
    volume.end = start + total * bytesPerSector;
    volume.sectorSize = bytesPerSector;
    volume.clusterSize = bytesPerSector * sectorsPerCluster;
    volume.fatPosition = start + uint64_t{reserved} * bytesPerSector;
    volume.fatBytes = static_cast<uint32_t>(fatSectors * bytesPerSector);
    volume.fatCount = fatCount;
    volume.mirrored = fatCount > 1;
    volume.rootPosition = volume.fatPosition + uint64_t{fatCount} * volume.fatBytes;
    volume.rootBytes = rootEntries * static_cast<uint32_t>(DIRECTORY_ENTRY_SIZE);
    volume.dataPosition = start + dataSector * bytesPerSector;
    volume.bootFlags = sector[fat32Layout ? 65 : 37];
    if (fat32Layout) {
        const uint32_t mirroring = le16(sector + 40);
        // Bit 7 says that only the FAT numbered in the low four bits is kept up to date. The other
        // copies may then be stale, so mirrored is cleared and mapChain does not compare them.
        if (mirroring & 0x80) {
            volume.mirrored = false;
            volume.activeFat = mirroring & 0x0F;
            if (volume.activeFat >= fatCount)
                return refuse(reason, "the active FAT named in the boot sector is missing");
        }
        volume.rootCluster = le32(sector + 44);
        if (!isCluster(volume, volume.rootCluster))
            return refuse(reason, "the root directory's cluster is out of range");
    } else if (rootEntries == 0) {
        return refuse(reason, "the boot sector gives the root directory no room");
    }
    return true;
}

// The two flags work opposite ways: the boot sector's bit is set when the volume is not clean, the
// bit in FAT entry 1 is set when it is. FAT12 has no such bit, so only the boot flag counts there.
bool volumeClosedCleanly(FatVolume& volume, ImageReason& reason) {
    constexpr const char* NOT_CLEAN = "not closed cleanly or in use, check it first";
    if (volume.bootFlags & 0x01) return refuse(reason, NOT_CLEAN);
    if (volume.fatBits == 12) return true;
    uint32_t entry;
    if (!fatEntryOf(volume, 1, &entry)) return refuse(reason, "the FAT can not be read");
    const uint32_t cleanBit = volume.fatBits == 16 ? 0x8000u : 0x08000000u;
    return (entry & cleanBit) != 0 || refuse(reason, NOT_CLEAN);
}

// Clusters 0 and 1 are accepted because their entries exist, though no data belongs to them;
// volumeClosedCleanly reads entry 1 this way.
bool readFatEntry(FatVolume& volume, uint32_t copy, uint32_t cluster, uint32_t* value) {
    if (copy >= volume.fatCount || cluster > volume.clusterCount + 1) return false;
    // FAT12 entries take a byte and a half: cluster 4 starts at byte 6 and cluster 5 at byte 7, in
    // the middle of the pair.
    const uint64_t offset = volume.fatBits == 12 ? uint64_t{cluster} * 3 / 2 : uint64_t{cluster} * (volume.fatBits / 8);
    const uint32_t width = volume.fatBits == 32 ? 4 : 2;
    const uint64_t base = volume.fatPosition + uint64_t{copy} * volume.fatBytes;
    const uint64_t position = base + offset;
    if (!window.valid || position < window.position || position + width > window.position + window.length) {
        // From the sector the entry starts in: a FAT12 entry may run into
        // the next one, which the window then holds too.
        uint64_t first = offset & ~uint64_t{511};
        // Cut at the end of this copy, so an entry is never completed with bytes of whatever
        // follows it.
        uint64_t length = volume.fatBytes - first < WINDOW_SIZE ? volume.fatBytes - first : WINDOW_SIZE;
        window.valid = readVolume(volume, base + first, window.bytes, static_cast<size_t>(length));
        if (!window.valid || offset + width > first + length) {
            // The bytes were already overwritten while position and length still describe the old
            // window, so it must not be used again.
            window.valid = false;
            return false;
        }
        window.position = base + first;
        window.length = static_cast<uint32_t>(length);
    }
    const uint8_t* bytes = window.bytes + (position - window.position);
    if (volume.fatBits == 12) {
        // With the bytes 03h 40h 00h from offset 3, cluster 2 reads 4003h and keeps the low 12
        // bits, 3; cluster 3 reads 0040h from offset 4 and shifts it down to 4.
        uint32_t pair = le16(bytes);
        *value = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    } else {
        *value = volume.fatBits == 16 ? le16(bytes) : le32(bytes) & 0x0FFFFFFF;
    }
    return true;
}

// The cluster must have passed isCluster: for 0 or 1 the subtraction wraps to a huge number. The
// widening comes before the product, which can exceed 32 bits.
uint64_t clusterPosition(const FatVolume& volume, uint32_t cluster) {
    return volume.dataPosition + uint64_t{cluster - 2} * volume.clusterSize;
}

uint32_t entryFirstCluster(const FatVolume& volume, const uint8_t* entry) {
    uint32_t low = le16(entry + 26);
    // The upper half at offset 20 counts on FAT32 only; on the other kinds it is ignored, whatever
    // it holds.
    return volume.fatBits == 32 ? (le16(entry + 20) << 16 | low) & 0x0FFFFFFF : low;
}

uint32_t entryFileSize(const uint8_t* entry) { return le32(entry + 28); }

// Takes one path part in each round: finds it in the current directory, then descends or ends.
// Repeated separators count as one, and found holds the entry of the latest part matched.
bool findFile(FatVolume& volume, const char* path, FoundEntry& found, ImageReason& reason) {
    uint32_t directory = 0;  // the root
    bool inRoot = true;
    size_t at = 0;
    for (;;) {
        while (isSeparator(path[at])) ++at;
        // The root has no directory entry of its own that could be returned.
        if (path[at] == 0) return inRoot ? refuse(reason, "the path names the root directory") : true;
        const char* part = path + at;
        size_t length = 0;
        while (part[length] != 0 && !isSeparator(part[length])) ++length;
        at += length;

        LongName name{};
        bool matched = false;
        auto visit = [&](uint64_t position, const uint8_t* entry) {
            // A deleted piece does not get here; it goes on below, where it clears the name
            // gathered so far.
            if ((entry[11] & 0x3F) == LONG_NAME_ATTRIBUTES && entry[0] != DELETED) {
                takePiece(name, entry);
                return false;
            }
            // The name must be complete and its checksum must fit this entry. Pieces left behind
            // by a tool that renamed only the 8.3 entry fail here and are ignored.
            const bool longName = name.pieces != 0 && name.waiting == 0 && name.checksum == shortNameChecksum(entry);
            const bool matches = entry[0] != DELETED && (shortNameMatches(entry, part, length) ||
                                                         (longName && longNameMatches(name, part, length)));
            // Gathered pieces belong to the very next 8.3 entry, so they are dropped whether it
            // matched or not.
            name.pieces = 0;
            if (!matches) return false;
            found.position = position;
            found.directory = directory;
            for (size_t i = 0; i < DIRECTORY_ENTRY_SIZE; ++i) found.bytes[i] = entry[i];
            matched = true;
            return true;
        };
        if (!walkDirectory(volume, directory, visit, reason)) return false;
        if (!matched) return refusePath(reason, path, at, " not found in the image");

        const uint8_t attributes = found.bytes[11];
        bool last = true;
        // Separators at the end do not make another part: in "\DOS\" the part DOS is still the
        // last.
        for (size_t k = at; path[k] != 0; ++k)
            if (!isSeparator(path[k])) last = false;
        if (!last) {
            if ((attributes & ATTRIBUTE_DIRECTORY) == 0) return refusePath(reason, path, at, " is not a directory");
            directory = entryFirstCluster(volume, found.bytes);
            inRoot = false;
            // 0 passes because it names the root, which a path can reach again through "..".
            if (directory != 0 && !isCluster(volume, directory))
                return refusePath(reason, path, at, ": its cluster is out of range");
            continue;
        }
        if (attributes & ATTRIBUTE_DIRECTORY) return refusePath(reason, path, at, " is a directory");
        if (attributes & ATTRIBUTE_LABEL) return refusePath(reason, path, at, " is the volume label");
        return true;
    }
}

// Follows the chain for exactly as many clusters as size needs, then searches the whole FAT for
// other links into it. runs needs room for MAX_CLUSTER_RUNS; it and runCount are to be used only
// when the result is true, since the later checks can refuse after the count is set.
bool mapChain(FatVolume& volume, uint32_t firstCluster, uint32_t size, ClusterRun* runs, size_t* runCount,
              ImageReason& reason) {
    *runCount = 0;
    // Rounded up: 5000 bytes in clusters of 2048 need 3.
    const uint64_t needed = (uint64_t{size} + volume.clusterSize - 1) / volume.clusterSize;
    // An empty file owns no cluster, so its first cluster must be 0.
    if (needed == 0) return firstCluster == 0 || refuse(reason, "the file's cluster chain is longer than the file");
    if (needed > volume.clusterCount) return refuse(reason, "the file is larger than its volume");
    size_t count = 0;
    uint32_t cluster = firstCluster;
    LoopCheck loop{0, 0, 1};
    for (uint64_t i = 0; i < needed; ++i) {
        if (!isCluster(volume, cluster)) return refuse(reason, "the file's cluster chain breaks");
        // The chain 5, 6, 7, 10 becomes two runs, {5, 3} and {10, 1}.
        if (count > 0 && runs[count - 1].first + runs[count - 1].count == cluster) {
            ++runs[count - 1].count;
        } else {
            if (count == MAX_CLUSTER_RUNS) return refuse(reason, "the file lies in too many pieces");
            runs[count++] = {cluster, 1};
        }
        uint32_t next;
        if (!fatEntryOf(volume, cluster, &next)) return refuse(reason, "the FAT can not be read");
        // If the copies differ, different readers would see different files, so one differing link
        // on the chain is enough to refuse.
        for (uint32_t copy = 0; volume.mirrored && copy < volume.fatCount; ++copy) {
            uint32_t other;
            if (!readFatEntry(volume, copy, cluster, &other)) return refuse(reason, "the FAT can not be read");
            if (other != next) return refuse(reason, "the FAT copies disagree on the file's cluster chain");
        }
        const bool last = i + 1 == needed;
        if (next == 0) return refuse(reason, "the file's cluster chain runs into a free cluster");
        if (marksBad(volume, next)) return refuse(reason, "the file's cluster chain runs into a bad cluster");
        if (endsChain(volume, next)) {
            if (!last) return refuse(reason, "the file's cluster chain is shorter than the file");
            break;
        }
        if (!isCluster(volume, next)) return refuse(reason, "the file's cluster chain breaks");
        // The size is used up but the chain goes on. A link back into the runs is reported as a
        // loop, one to another cluster as a chain that is too long.
        if (last) {
            for (size_t k = 0; k < count; ++k)
                if (next >= runs[k].first && next - runs[k].first < runs[k].count)
                    return refuse(reason, "the file's cluster chain loops");
            return refuse(reason, "the file's cluster chain is longer than the file");
        }
        if (comesRound(loop, next)) return refuse(reason, "the file's cluster chain loops");
        cluster = next;
    }
    *runCount = count;

    // The runs by cluster number, to tell for any FAT entry at once whether
    // it points into the file.
    static uint16_t order[MAX_CLUSTER_RUNS];
    // An insertion sort of indexes only: runs must stay in file order, both for the caller and for
    // finding predecessors below.
    for (size_t k = 0; k < count; ++k) {
        size_t j = k;
        for (; j > 0 && runs[order[j - 1]].first > runs[k].first; --j) order[j] = order[j - 1];
        order[j] = static_cast<uint16_t>(k);
    }
    // comesRound can miss a loop when the size runs out first. The chain 5, 6, 7, 10, 6, 7 leaves
    // the runs {5, 3} and {6, 2}, and 5 + 3 > 6 shows the overlap.
    for (size_t k = 1; k < count; ++k) {
        const ClusterRun& before = runs[order[k - 1]];
        if (before.first + before.count > runs[order[k]].first) return refuse(reason, "the file's cluster chain loops");
    }
    // Every cluster of the file but its first has exactly one entry
    // pointing at it, its own predecessor's; any other is another chain
    // running into this one.
    for (uint32_t x = 2; x <= volume.clusterCount + 1; ++x) {
        uint32_t y;
        if (!fatEntryOf(volume, x, &y)) return refuse(reason, "the FAT can not be read");
        if (!isCluster(volume, y)) continue;
        // Finds the first run in cluster order that ends beyond y; y lies in the file only if that
        // run also starts at or before it.
        size_t low = 0, high = count;
        while (low < high) {
            size_t middle = (low + high) / 2;
            if (runs[order[middle]].first + runs[order[middle]].count <= y)
                low = middle + 1;
            else
                high = middle;
        }
        if (low == count || y < runs[order[low]].first) continue;
        const size_t k = order[low];
        const bool hasPredecessor = y != runs[k].first || k > 0;
        // For the runs {5, 3} and {10, 1}, cluster 6 may be linked only from 5, and 10 only from
        // 7, the last cluster of the run before. Cluster 5 may not be linked at all, since the
        // directory entry alone leads to it.
        const uint32_t predecessor = y != runs[k].first ? y - 1 : k > 0 ? runs[k - 1].first + runs[k - 1].count - 1 : 0;
        if (!hasPredecessor || x != predecessor)
            return refuse(reason, "the file's clusters are cross-linked with another chain");
    }
    return true;
}

// Covers what mapChain can not see in the FAT: a second directory entry that starts inside the
// file's clusters. It looks only through the directory the file is in.
bool ownsItsClusters(FatVolume& volume, const FoundEntry& file, const ClusterRun* runs, size_t runCount,
                     ImageReason& reason) {
    bool shared = false;
    auto visit = [&](uint64_t position, const uint8_t* entry) {
        // The file's own entry is told by its position, not its name. An empty file needs no
        // exception: its first cluster is 0 and runs start at 2 or above.
        if (position == file.position || entry[0] == DELETED || entry[0] == '.' ||
            (entry[11] & 0x3F) == LONG_NAME_ATTRIBUTES || (entry[11] & ATTRIBUTE_LABEL))
            return false;
        const uint32_t first = entryFirstCluster(volume, entry);
        for (size_t k = 0; k < runCount && !shared; ++k)
            shared = first >= runs[k].first && first - runs[k].first < runs[k].count;
        return shared;
    };
    if (!walkDirectory(volume, file.directory, visit, reason)) return false;
    return !shared || refuse(reason, "the file's clusters are cross-linked with another file");
}

namespace {

// The directories still to walk, each with its path.
constexpr size_t PENDING_DIRECTORIES = 256;
struct PendingDirectory {
    uint32_t cluster;
    char path[TREE_PATH_SIZE];
};
// Used as a stack: the slots below walkTree's waiting count are in use, and the directory added
// last is walked first.
PendingDirectory pending[PENDING_DIRECTORIES];

// A name a typed path can give back: no byte below 20h and none of the
// characters DOS keeps out of names, separators among them.
bool isTypeable(const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // char may be signed, and then bytes from 80h up would count as below 20h.
        const auto c = static_cast<uint8_t>(name[i]);
        if (c < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' ||
            c == '|')
            return false;
    }
    return true;
}

}  // namespace

// Calls visit for files only, with a path of 8.3 names that starts with a backslash. The path and
// entry are locals of the walk, so visit must copy what it keeps. Files may already have been
// reported when the walk is refused, so a false result means an incomplete list.
bool walkTree(FatVolume& volume, void (*visit)(const char* path, const FoundEntry& entry, void* context), void* context,
              ImageReason& reason) {
    size_t waiting = 1;
    pending[0].cluster = 0;
    pending[0].path[0] = 0;
    for (uint32_t walked = 0; waiting > 0; ++walked) {
        // Each directory below the root needs a cluster of its own, so more directories than
        // clusters means that one came up again.
        if (walked > volume.clusterCount) return refuse(reason, "the directory tree loops");
        // A copy, because the first subdirectory found is pushed into this very slot.
        const PendingDirectory directory = pending[--waiting];
        bool full = false;
        auto each = [&](uint64_t position, const uint8_t* entry) {
            if (entry[0] == DELETED || entry[0] == '.' || (entry[11] & 0x3F) == LONG_NAME_ATTRIBUTES ||
                (entry[11] & ATTRIBUTE_LABEL))
                return false;
            char name[13];
            const size_t nameLength = shortNameOf(entry, name);
            // No path could name it, nor anything below it.
            if (!isTypeable(name, nameLength)) return false;
            size_t length = 0;
            while (directory.path[length] != 0) ++length;
            // Counts the backslash, and the >= keeps a place for the terminator. A full stack
            // matters only when the entry is a directory.
            if (length + 1 + nameLength >= TREE_PATH_SIZE ||
                (entry[11] & ATTRIBUTE_DIRECTORY && waiting == PENDING_DIRECTORIES)) {
                full = true;
                return true;
            }
            char path[TREE_PATH_SIZE];
            for (size_t i = 0; i < length; ++i) path[i] = directory.path[i];
            path[length] = '\\';
            // Runs to nameLength inclusive to take the terminator along.
            for (size_t i = 0; i <= nameLength; ++i) path[length + 1 + i] = name[i];
            if (entry[11] & ATTRIBUTE_DIRECTORY) {
                PendingDirectory& next = pending[waiting++];
                next.cluster = entryFirstCluster(volume, entry);
                for (size_t i = 0; i < TREE_PATH_SIZE; ++i) next.path[i] = path[i];
                if (next.cluster != 0 && !isCluster(volume, next.cluster)) {
                    full = true;
                    return true;
                }
                return false;
            }
            FoundEntry found;
            found.position = position;
            found.directory = directory.cluster;
            for (size_t i = 0; i < DIRECTORY_ENTRY_SIZE; ++i) found.bytes[i] = entry[i];
            visit(path, found, context);
            return false;
        };
        if (!walkDirectory(volume, directory.cluster, each, reason)) return false;
        if (full) return refuse(reason, "the directory tree is too deep or too wide to list, or damaged");
    }
    return true;
}

#endif
