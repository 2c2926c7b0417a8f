#include "container_vmdk.h"

#if DGSETUP_DISK_IMAGES

#include "disk_layout.h"

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t HEADER_SIZE = 512;
constexpr uint32_t VERSION = 4;
constexpr uint32_t FLAGS = 8;
constexpr uint32_t CAPACITY = 12;
constexpr uint32_t GRAIN_SIZE = 20;
constexpr uint32_t DESCRIPTOR_OFFSET = 28;
constexpr uint32_t DESCRIPTOR_SIZE = 36;
constexpr uint32_t TABLE_ENTRIES = 44;
constexpr uint32_t REDUNDANT_DIRECTORY = 48;
constexpr uint32_t DIRECTORY = 56;
constexpr uint32_t OVERHEAD = 64;
constexpr uint32_t UNCLEAN_SHUTDOWN = 72;
constexpr uint32_t NEWLINE_CHECK = 73;
constexpr uint32_t COMPRESS_ALGORITHM = 77;

constexpr uint32_t NEWLINE_VALID = 1u << 0;
constexpr uint32_t REDUNDANT_TABLES = 1u << 1;
constexpr uint32_t ZEROED_GRAINS = 1u << 2;
constexpr uint32_t COMPRESSED = 1u << 16;
constexpr uint32_t MARKERS = 1u << 17;
constexpr uint64_t DIRECTORY_AT_END = ~static_cast<uint64_t>(0);
constexpr uint32_t ENTRIES_PER_TABLE = 512;
constexpr uint32_t TABLE_BYTES = ENTRIES_PER_TABLE * 4;
constexpr uint32_t ZEROED_GRAIN = 1;
constexpr uint64_t MAX_GRAIN_SECTORS = 1u << 16;
constexpr uint64_t MAX_CAPACITY = static_cast<uint64_t>(1) << 40;  // sectors: 512 TiB
// Descriptors are a few hundred bytes; more than this is not looked at.
constexpr uint64_t DESCRIPTOR_LIMIT = 65536;
constexpr size_t LINE_SIZE = 160;

// What the descriptor says that matters here.
struct Descriptor {
    char createType[32];
    bool parent;
    uint32_t extents;
    uint64_t extentSectors;  // the first extent's
};

bool startsWithText(const char* line, const char* text) {
    for (; *text != 0; ++line, ++text)
        if (*line != *text) return false;
    return true;
}

// The value after the key's '=', spaces and one opening quote skipped.
const char* valueOf(const char* line) {
    while (*line != 0 && *line != '=') ++line;
    if (*line == '=') ++line;
    while (*line == ' ' || *line == '\t' || *line == '"') ++line;
    return line;
}

void takeLine(Descriptor& descriptor, const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    if (startsWithText(line, "createType")) {
        const char* value = valueOf(line);
        size_t k = 0;
        for (; value[k] != 0 && value[k] != '"' && k + 1 < sizeof descriptor.createType; ++k)
            descriptor.createType[k] = value[k];
        descriptor.createType[k] = 0;
    } else if (startsWithText(line, "parentCID")) {
        // No parent: ffffffff, in either case; a shorter value ends the comparison.
        const char* value = valueOf(line);
        const char* none = "ffffffff";
        size_t k = 0;
        while (none[k] != 0 && (value[k] | 0x20) == none[k]) ++k;
        if (none[k] != 0) descriptor.parent = true;
    } else if (startsWithText(line, "parentFileNameHint")) {
        descriptor.parent = true;
    } else if (startsWithText(line, "RW ") || startsWithText(line, "RDONLY ") || startsWithText(line, "NOACCESS ")) {
        while (*line != ' ') ++line;
        ++line;
        uint64_t sectors = 0;
        for (; *line >= '0' && *line <= '9' && sectors < MAX_CAPACITY; ++line)
            sectors = sectors * 10 + static_cast<uint64_t>(*line - '0');
        if (descriptor.extents++ == 0) descriptor.extentSectors = sectors;
    }
}

// The descriptor's text at [start, start + size), line by line.
bool readDescriptor(FileHandle file, uint64_t start, uint64_t size, Descriptor& descriptor) {
    descriptor = Descriptor{};
    if (size > DESCRIPTOR_LIMIT) size = DESCRIPTOR_LIMIT;
    char line[LINE_SIZE];
    size_t length = 0;
    uint8_t chunk[SECTOR];
    for (uint64_t done = 0; done < size; done += SECTOR) {
        const size_t take = size - done < SECTOR ? static_cast<size_t>(size - done) : SECTOR;
        if (fileReadAtPosition(file, start + done, chunk, take) != FileResult::OK) return false;
        for (size_t k = 0; k < take; ++k) {
            const char c = static_cast<char>(chunk[k]);
            if (c == '\n' || c == '\r' || c == 0) {
                line[length] = 0;
                if (length > 0) takeLine(descriptor, line);
                length = 0;
                if (c == 0) return true;
            } else if (length + 1 < LINE_SIZE) {
                line[length++] = c;
            }
        }
    }
    line[length] = 0;
    if (length > 0) takeLine(descriptor, line);
    return true;
}

bool sameText(const char* a, const char* b) {
    for (; *a != 0 || *b != 0; ++a, ++b)
        if (*a != *b) return false;
    return true;
}

// What a descriptor of another type is said to be.
bool refuseType(const Descriptor& descriptor, ImageReason& reason) {
    const char* type = descriptor.createType;
    if (sameText(type, "streamOptimized")) return refuse(reason, "stream-optimized VMDK images are not supported");
    if (startsWithText(type, "twoGbMaxExtent")) return refuse(reason, "split VMDK images are not supported");
    if (sameText(type, "monolithicFlat") || startsWithText(type, "vmfs"))
        return refuse(reason,
                      "this VMDK is a descriptor: its flat extent file (NAME-flat.vmdk) is a raw image, name that");
    refuse(reason, "VMDK images of type \"");
    addText(reason, type);
    addText(reason, "\" are not supported");
    return false;
}

// One grain table entry, through a directory at directory and its tables.
bool grainEntry(VmdkState& state, uint64_t directory, TableSlice& directorySlice, TableSlice& tableSlice,
                uint64_t grain, uint32_t* entry) {
    const uint64_t end = directory + static_cast<uint64_t>(state.directoryEntries) * 4;
    const uint8_t* at =
        tableEntry(state.file.handle, directorySlice, directory, end, directory + grain / ENTRIES_PER_TABLE * 4, 4);
    if (at == nullptr) return false;
    const uint64_t table = static_cast<uint64_t>(readLe32(at)) * SECTOR;
    if (table == 0) {
        *entry = 0;
        return true;
    }
    if (table + TABLE_BYTES > state.overhead) return false;
    at =
        tableEntry(state.file.handle, tableSlice, table, table + TABLE_BYTES, table + grain % ENTRIES_PER_TABLE * 4, 4);
    if (at == nullptr) return false;
    *entry = readLe32(at);
    return true;
}

// Whether the grain at sector entry holds one guest grain: no other grain
// table entry names a grain that overlaps it. Looked through before a
// write: a damaged table can name one place twice.
bool holdsOneGrain(VmdkState& state, uint32_t entry, bool* once) {
    const uint64_t sectors = state.grainSize / SECTOR;
    const uint64_t end = state.directory + static_cast<uint64_t>(state.directoryEntries) * 4;
    uint32_t seen = 0;
    auto count = [&](const uint8_t* grain) {
        const uint64_t other = readLe32(grain);
        if (other > ZEROED_GRAIN && other < entry + sectors && other + sectors > entry) ++seen;
        return true;
    };
    auto eachGrain = [&](const uint8_t* slot) {
        const uint64_t table = static_cast<uint64_t>(readLe32(slot)) * SECTOR;
        return table == 0 || (table + TABLE_BYTES <= state.overhead &&
                              eachEntry(state.file.handle, state.table, table, table + TABLE_BYTES, 4, count));
    };
    if (!eachEntry(state.file.handle, state.directorySlice, state.directory, end, 4, eachGrain)) return false;
    *once = seen == 1;
    return true;
}

bool mapVmdk(void* opaque, uint64_t guest, bool forWrite, Piece& piece) {
    VmdkState& state = *static_cast<VmdkState*>(opaque);
    const char** fault = &state.file.fault;
    const uint64_t grain = guest / state.grainSize;
    const uint64_t inGrain = guest % state.grainSize;
    piece.length = state.grainSize - inGrain;
    piece.position = ZERO_PIECE;
    piece.unwritable = "a VMDK grain is not allocated";
    *fault = "a VMDK grain table lies outside the file";
    uint32_t entry;
    if (!grainEntry(state, state.directory, state.directorySlice, state.table, grain, &entry)) return false;
    if (state.redundantDirectory != 0) {
        uint32_t copy;
        if (!grainEntry(state, state.redundantDirectory, state.redundantDirectorySlice, state.redundantTable, grain,
                        &copy))
            return false;
        if (copy != entry) {
            *fault = "the VMDK's grain directory and its redundant copy disagree";
            return false;
        }
    }
    if (entry == 0) return true;
    if (entry == ZEROED_GRAIN && state.zeroedGrains) {
        piece.unwritable = "a VMDK grain of the file is a zeroed grain";
        return true;
    }
    const uint64_t data = static_cast<uint64_t>(entry) * SECTOR;
    *fault = "a VMDK grain lies outside the file";
    if (data < state.overhead || data > state.file.size || state.file.size - data < state.grainSize) return false;
    piece.position = data + inGrain;
    piece.unwritable = nullptr;
    if (!forWrite) return true;
    // The tables never change here: a grain found to be one guest grain's stays so.
    bool once = entry == state.ownGrain;
    if (!once && !holdsOneGrain(state, entry, &once)) return false;
    if (!once) piece.unwritable = "a VMDK grain is named twice in its tables: the image is damaged";
    if (once) state.ownGrain = entry;
    return true;
}

}  // namespace

bool vmdkRecognised(const uint8_t* first, size_t length) {
    return (length >= 4 && bytesEqual(first, "KDMV")) || (length >= 21 && bytesEqual(first, "# Disk DescriptorFile"));
}

bool vmdkOpen(VmdkState& state, ImageReason& reason) {
    uint8_t header[HEADER_SIZE];
    Descriptor descriptor;
    if (state.file.size < HEADER_SIZE ||
        fileReadAtPosition(state.file.handle, 0, header, sizeof header) != FileResult::OK ||
        !bytesEqual(header, "KDMV")) {
        if (!readDescriptor(state.file.handle, 0, state.file.size, descriptor))
            return refuse(reason, "the VMDK descriptor can not be read");
        return refuseType(descriptor, reason);
    }
    const uint32_t flags = readLe32(header + FLAGS);
    const uint64_t directory = readLe64(header + DIRECTORY);
    if ((flags & (COMPRESSED | MARKERS)) != 0 || header[COMPRESS_ALGORITHM] != 0 ||
        header[COMPRESS_ALGORITHM + 1] != 0 || directory == DIRECTORY_AT_END)
        return refuse(reason, "stream-optimized VMDK images are not supported");
    const uint32_t version = readLe32(header + VERSION);
    if (version != 1 && version != 2) return refuseNumbered(reason, "VMDK version ", version, " is not supported");
    if (header[UNCLEAN_SHUTDOWN] != 0)
        return refuse(reason, "the VMDK image was not closed cleanly, or is in use: check it first");
    if ((flags & NEWLINE_VALID) != 0 && !bytesEqual(header + NEWLINE_CHECK, "\n \r\n"))
        return refuse(reason, "the VMDK header is damaged (its line ends were converted)");

    const uint64_t descriptorAt = readLe64(header + DESCRIPTOR_OFFSET);
    const uint64_t descriptorSize = readLe64(header + DESCRIPTOR_SIZE);
    if (descriptorAt == 0 || descriptorSize == 0)
        return refuse(reason, "a VMDK extent without its descriptor: split VMDK images are not supported");
    if (descriptorAt > state.file.size / SECTOR || descriptorSize > state.file.size / SECTOR ||
        !readDescriptor(state.file.handle, descriptorAt * SECTOR, descriptorSize * SECTOR, descriptor))
        return refuse(reason, "the VMDK descriptor lies outside the file");
    if (descriptor.parent) return refuse(reason, "VMDK images with a parent (delta disks) are not supported");
    if (descriptor.createType[0] == 0)
        return refuse(reason, "split VMDK images (this is a piece of one) are not supported");
    if (!sameText(descriptor.createType, "monolithicSparse")) return refuseType(descriptor, reason);

    const uint64_t capacity = readLe64(header + CAPACITY);
    const uint64_t grainSectors = readLe64(header + GRAIN_SIZE);
    if (grainSectors <= 8 || grainSectors > MAX_GRAIN_SECTORS || (grainSectors & (grainSectors - 1)) != 0 ||
        readLe32(header + TABLE_ENTRIES) != ENTRIES_PER_TABLE || capacity > MAX_CAPACITY || descriptor.extents != 1 ||
        descriptor.extentSectors != capacity)
        return refuse(reason, "the VMDK header is damaged");
    state.grainSize = grainSectors * SECTOR;
    state.file.diskSize = capacity * SECTOR;
    const uint64_t perDirectoryEntry = static_cast<uint64_t>(ENTRIES_PER_TABLE) * grainSectors;
    state.directoryEntries = static_cast<uint32_t>((capacity + perDirectoryEntry - 1) / perDirectoryEntry);
    state.overhead = readLe64(header + OVERHEAD);
    state.zeroedGrains = (flags & ZEROED_GRAINS) != 0;
    const uint64_t redundant = (flags & REDUNDANT_TABLES) != 0 ? readLe64(header + REDUNDANT_DIRECTORY) : 0;
    const uint64_t directoryBytes = static_cast<uint64_t>(state.directoryEntries) * 4;
    if (state.overhead > state.file.size / SECTOR) return refuse(reason, "the VMDK header is damaged");
    state.overhead *= SECTOR;
    auto inside = [&](uint64_t at) {
        return at != 0 && at <= state.overhead / SECTOR && state.overhead - at * SECTOR >= directoryBytes;
    };
    if (!inside(directory) || (redundant != 0 && !inside(redundant)))
        return refuse(reason, "the VMDK's grain directory lies outside its metadata");
    state.directory = directory * SECTOR;
    state.redundantDirectory = redundant * SECTOR;
    state.directorySlice.length = 0;
    state.ownGrain = 0;
    state.redundantDirectorySlice.length = 0;
    state.table.length = 0;
    state.redundantTable.length = 0;
    state.file.fault = nullptr;
    return true;
}

FileResult vmdkRead(VmdkState& state, uint64_t position, void* buffer, size_t length) {
    return readPieces(state.file, mapVmdk, &state, position, buffer, length);
}

FileResult vmdkWrite(VmdkState& state, uint64_t position, const void* buffer, size_t length) {
    return writePieces(state.file, mapVmdk, &state, position, buffer, length);
}

bool vmdkWritable(VmdkState& state, uint64_t position, size_t length) {
    return piecesWritable(state.file, mapVmdk, &state, position, length);
}

#endif
