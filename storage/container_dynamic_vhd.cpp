#include "container_dynamic_vhd.h"

#if DGSETUP_DISK_IMAGES

#include "disk_layout.h"

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t FOOTER_SIZE = 512;
constexpr uint32_t FOOTER_VERSION = 12;
constexpr uint32_t FOOTER_DATA_OFFSET = 16;
constexpr uint32_t FOOTER_CURRENT_SIZE = 48;
constexpr uint32_t FOOTER_DISK_TYPE = 60;
constexpr uint32_t FOOTER_CHECKSUM = 64;
constexpr uint32_t FOOTER_SAVED_STATE = 84;
constexpr uint32_t HEADER_SIZE = 1024;
constexpr uint32_t HEADER_TABLE_OFFSET = 16;
constexpr uint32_t HEADER_VERSION = 24;
constexpr uint32_t HEADER_MAX_ENTRIES = 28;
constexpr uint32_t HEADER_BLOCK_SIZE = 32;
constexpr uint32_t HEADER_CHECKSUM = 36;
constexpr uint32_t FORMAT_VERSION = 0x00010000;
constexpr uint32_t DYNAMIC = 3;
constexpr uint32_t DIFFERENCING = 4;
constexpr uint32_t UNALLOCATED = 0xFFFFFFFF;
constexpr uint32_t MAX_BLOCK_SIZE = 1u << 28;

// The ones' complement of the sum of every byte but the checksum's own four.
bool checksumHolds(const uint8_t* bytes, uint32_t size, uint32_t at) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < size; ++k)
        if (k < at || k >= at + 4) sum += bytes[k];
    return ~sum == readBe32(bytes + at);
}

// Whether the block at bitmap (its bitmap, then its data) holds one guest
// block and nothing else: no other table entry's block and no header or
// table overlaps it. Looked through before a write: a damaged table can
// name one place twice.
bool holdsOneBlock(DynamicVhdState& state, uint64_t bitmap, bool* once) {
    const uint64_t end = bitmap + state.bitmapSize + state.blockSize;
    const uint64_t tableEnd = state.tablePosition + static_cast<uint64_t>(state.tableEntries) * 4;
    auto overlaps = [&](uint64_t start, uint64_t stop) { return start < end && stop > bitmap; };
    *once = false;
    if (overlaps(0, FOOTER_SIZE) || overlaps(state.headerPosition, state.headerPosition + HEADER_SIZE) ||
        overlaps(state.tablePosition, tableEnd))
        return true;
    uint32_t seen = 0;
    auto count = [&](const uint8_t* entry) {
        const uint64_t other = static_cast<uint64_t>(readBe32(entry)) * SECTOR;
        if (readBe32(entry) != UNALLOCATED && overlaps(other, other + state.bitmapSize + state.blockSize)) ++seen;
        return true;
    };
    if (!eachEntry(state.file.handle, state.table, state.tablePosition, tableEnd, 4, count)) return false;
    *once = seen == 1;
    return true;
}

bool mapVhd(void* opaque, uint64_t guest, bool forWrite, Piece& piece) {
    DynamicVhdState& state = *static_cast<DynamicVhdState*>(opaque);
    const char** fault = &state.file.fault;
    const uint64_t block = guest / state.blockSize;
    const uint32_t inBlock = static_cast<uint32_t>(guest % state.blockSize);
    piece.length = state.blockSize - inBlock;
    piece.position = ZERO_PIECE;
    piece.unwritable = "a VHD block is not allocated";
    *fault = "a VHD block lies outside the file";
    const uint64_t tableEnd = state.tablePosition + static_cast<uint64_t>(state.tableEntries) * 4;
    const uint8_t* at =
        tableEntry(state.file.handle, state.table, state.tablePosition, tableEnd, state.tablePosition + block * 4, 4);
    if (at == nullptr) return false;
    const uint32_t entry = readBe32(at);
    if (entry == UNALLOCATED) return true;
    const uint64_t bitmap = static_cast<uint64_t>(entry) * SECTOR;
    const uint64_t data = bitmap + state.bitmapSize;
    if (bitmap < SECTOR || data + state.blockSize > state.file.size - FOOTER_SIZE) return false;
    piece.position = data + inBlock;
    piece.unwritable = nullptr;
    if (!forWrite) return true;
    // A write stays within the sectors of one bitmap byte, which must mark
    // all eight present (which bit is which sector is not said for sure).
    const uint32_t sector = inBlock / SECTOR;
    const uint32_t groupEnd = (sector / 8 + 1) * 8 * SECTOR;
    if (groupEnd - inBlock < piece.length) piece.length = groupEnd - inBlock;
    uint8_t marks;
    if (fileReadAtPosition(state.file.handle, bitmap + sector / 8, &marks, 1) != FileResult::OK) return false;
    if (marks != 0xFF) piece.unwritable = "a VHD sector of the file is not marked present in its block's bitmap";
    bool once;
    if (!holdsOneBlock(state, bitmap, &once)) return false;
    if (!once) piece.unwritable = "a VHD block overlaps another or a table: the image is damaged";
    return true;
}

}  // namespace

bool dynamicVhdRecognised(const uint8_t* first, size_t length) { return length >= 8 && bytesEqual(first, "conectix"); }

bool dynamicVhdOpen(DynamicVhdState& state, ImageReason& reason) {
    uint8_t copy[FOOTER_SIZE];
    uint8_t footer[FOOTER_SIZE];
    if (state.file.size < 2 * FOOTER_SIZE + HEADER_SIZE ||
        fileReadAtPosition(state.file.handle, 0, copy, sizeof copy) != FileResult::OK ||
        fileReadAtPosition(state.file.handle, state.file.size - FOOTER_SIZE, footer, sizeof footer) != FileResult::OK)
        return refuse(reason, "the VHD footer is damaged");
    for (uint32_t k = 0; k < FOOTER_SIZE; ++k)
        if (copy[k] != footer[k]) return refuse(reason, "the VHD footer and its copy at the start differ");
    if (!bytesEqual(footer, "conectix") || !checksumHolds(footer, FOOTER_SIZE, FOOTER_CHECKSUM) ||
        readBe32(footer + FOOTER_VERSION) != FORMAT_VERSION)
        return refuse(reason, "the VHD footer is damaged");
    const uint32_t type = readBe32(footer + FOOTER_DISK_TYPE);
    if (type == DIFFERENCING) return refuse(reason, "differencing VHD images are not supported");
    if (type != DYNAMIC) return refuseNumbered(reason, "VHD disk type ", type, " is not supported");
    if (footer[FOOTER_SAVED_STATE] != 0)
        return refuse(reason, "the VHD holds a saved state (its virtual machine is suspended): not changed");

    const uint64_t headerPosition = readBe64(footer + FOOTER_DATA_OFFSET);
    uint8_t header[HEADER_SIZE];
    if (headerPosition < FOOTER_SIZE || headerPosition > state.file.size - FOOTER_SIZE - HEADER_SIZE ||
        fileReadAtPosition(state.file.handle, headerPosition, header, sizeof header) != FileResult::OK ||
        !bytesEqual(header, "cxsparse") || !checksumHolds(header, HEADER_SIZE, HEADER_CHECKSUM) ||
        readBe32(header + HEADER_VERSION) != FORMAT_VERSION)
        return refuse(reason, "the VHD's dynamic disk header is damaged");
    state.headerPosition = headerPosition;
    state.tablePosition = readBe64(header + HEADER_TABLE_OFFSET);
    state.tableEntries = readBe32(header + HEADER_MAX_ENTRIES);
    state.blockSize = readBe32(header + HEADER_BLOCK_SIZE);
    state.file.diskSize = readBe64(footer + FOOTER_CURRENT_SIZE);
    const uint32_t size = state.blockSize;
    if (size < SECTOR || size > MAX_BLOCK_SIZE || (size & (size - 1)) != 0 ||
        static_cast<uint64_t>(state.tableEntries) * size < state.file.diskSize)
        return refuse(reason, "the VHD's dynamic disk header is damaged (blocks)");
    const uint64_t tableBytes = static_cast<uint64_t>(state.tableEntries) * 4;
    if (state.tablePosition < FOOTER_SIZE || state.tablePosition > state.file.size - FOOTER_SIZE ||
        state.file.size - FOOTER_SIZE - state.tablePosition < tableBytes)
        return refuse(reason, "the VHD's block table lies outside the file");
    const uint32_t sectors = size / SECTOR;
    state.bitmapSize = ((sectors + 7) / 8 + SECTOR - 1) / SECTOR * SECTOR;
    state.table.length = 0;
    state.file.fault = nullptr;
    return true;
}

FileResult dynamicVhdRead(DynamicVhdState& state, uint64_t position, void* buffer, size_t length) {
    return readPieces(state.file, mapVhd, &state, position, buffer, length);
}

FileResult dynamicVhdWrite(DynamicVhdState& state, uint64_t position, const void* buffer, size_t length) {
    return writePieces(state.file, mapVhd, &state, position, buffer, length);
}

bool dynamicVhdWritable(DynamicVhdState& state, uint64_t position, size_t length) {
    return piecesWritable(state.file, mapVhd, &state, position, length);
}

#endif
