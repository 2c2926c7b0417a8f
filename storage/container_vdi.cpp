#include "container_vdi.h"

#if DGSETUP_DISK_IMAGES

#include "disk_layout.h"

namespace {

constexpr uint32_t HEADER_READ = 392;
constexpr uint32_t VERSION = 68;
constexpr uint32_t HEADER_SIZE = 72;
constexpr uint32_t IMAGE_TYPE = 76;
constexpr uint32_t IMAGE_FLAGS = 80;
constexpr uint32_t BLOCKS_OFFSET = 340;
constexpr uint32_t DATA_OFFSET = 344;
constexpr uint32_t DISK_SIZE = 368;
constexpr uint32_t BLOCK_SIZE = 376;
constexpr uint32_t BLOCK_EXTRA = 380;
constexpr uint32_t BLOCK_COUNT = 384;
constexpr uint32_t VERSION_1_1 = 0x00010001;
constexpr uint32_t HEADER_1_1 = 384;
constexpr uint32_t NORMAL = 1;
constexpr uint32_t FIXED = 2;
constexpr uint32_t UNDO = 3;
constexpr uint32_t DIFFERENCING = 4;
constexpr uint32_t UNALLOCATED = 0xFFFFFFFF;
constexpr uint32_t DISCARDED = 0xFFFFFFFE;
constexpr uint32_t MIN_BLOCK_SIZE = 512;
constexpr uint32_t MAX_BLOCK_SIZE = 1u << 28;

// A block the map names twice would change under both guest positions.
bool namedOnce(VdiState& state, uint32_t entry, bool* once) {
    const uint64_t end = state.mapPosition + static_cast<uint64_t>(state.blocks) * 4;
    uint32_t seen = 0;
    auto count = [&](const uint8_t* bytes) {
        if (readLe32(bytes) == entry) ++seen;
        return true;
    };
    if (!eachEntry(state.file.handle, state.map, state.mapPosition, end, 4, count)) return false;
    *once = seen == 1;
    return true;
}

bool mapVdi(void* opaque, uint64_t guest, bool forWrite, Piece& piece) {
    VdiState& state = *static_cast<VdiState*>(opaque);
    const char** fault = &state.file.fault;
    const uint64_t block = guest / state.blockSize;
    const uint32_t inBlock = static_cast<uint32_t>(guest % state.blockSize);
    piece.length = state.blockSize - inBlock;
    piece.position = ZERO_PIECE;
    piece.unwritable = "a VDI block is not allocated";
    *fault = "a VDI block lies outside the file";
    const uint64_t end = state.mapPosition + static_cast<uint64_t>(state.blocks) * 4;
    const uint8_t* at =
        tableEntry(state.file.handle, state.map, state.mapPosition, end, state.mapPosition + block * 4, 4);
    if (at == nullptr) return false;
    const uint32_t entry = readLe32(at);
    if (entry == UNALLOCATED) return true;
    if (entry == DISCARDED) {
        piece.unwritable = "a VDI block of the file is discarded (reads as zeros)";
        return true;
    }
    const uint64_t data = state.dataPosition + static_cast<uint64_t>(entry) * state.blockSize;
    if (entry >= state.blocks || data > state.file.size || state.file.size - data < state.blockSize) return false;
    piece.position = data + inBlock;
    piece.unwritable = nullptr;
    if (!forWrite) return true;
    bool once;
    if (!namedOnce(state, entry, &once)) return false;
    if (!once) piece.unwritable = "a VDI block is mapped twice: the image is damaged";
    return true;
}

}  // namespace

bool vdiRecognised(const uint8_t* first, size_t length) {
    return length >= VDI_SIGNATURE + 4 && readLe32(first + VDI_SIGNATURE) == VDI_MAGIC;
}

bool vdiOpen(VdiState& state, ImageReason& reason) {
    uint8_t header[HEADER_READ];
    if (state.file.size < sizeof header ||
        fileReadAtPosition(state.file.handle, 0, header, sizeof header) != FileResult::OK ||
        !vdiRecognised(header, sizeof header))
        return refuse(reason, "the VDI header is damaged");
    if (readLe32(header + VERSION) != VERSION_1_1) return refuse(reason, "this VDI version is not supported");
    const uint32_t type = readLe32(header + IMAGE_TYPE);
    if (type == UNDO || type == DIFFERENCING) return refuse(reason, "differencing VDI images are not supported");
    if (type != NORMAL && type != FIXED) return refuseNumbered(reason, "VDI image type ", type, " is not supported");
    if (readLe32(header + IMAGE_FLAGS) != 0) return refuse(reason, "VDI images with flags set are not supported");
    // Readers disagree where a block lies when each carries extra bytes.
    if (readLe32(header + BLOCK_EXTRA) != 0)
        return refuse(reason, "VDI images with extra bytes per block are not supported");
    state.mapPosition = readLe32(header + BLOCKS_OFFSET);
    state.dataPosition = readLe32(header + DATA_OFFSET);
    state.blockSize = readLe32(header + BLOCK_SIZE);
    state.blocks = readLe32(header + BLOCK_COUNT);
    state.file.diskSize = readLe64(header + DISK_SIZE);
    const uint32_t size = state.blockSize;
    if (readLe32(header + HEADER_SIZE) < HEADER_1_1 || size < MIN_BLOCK_SIZE || size > MAX_BLOCK_SIZE ||
        (size & (size - 1)) != 0 || static_cast<uint64_t>(state.blocks) * size < state.file.diskSize)
        return refuse(reason, "the VDI header is damaged");
    if (state.mapPosition < HEADER_READ ||
        state.mapPosition + static_cast<uint64_t>(state.blocks) * 4 > state.dataPosition ||
        state.dataPosition > state.file.size)
        return refuse(reason, "the VDI block map lies outside the file");
    state.map.length = 0;
    state.file.fault = nullptr;
    return true;
}

FileResult vdiRead(VdiState& state, uint64_t position, void* buffer, size_t length) {
    return readPieces(state.file, mapVdi, &state, position, buffer, length);
}

FileResult vdiWrite(VdiState& state, uint64_t position, const void* buffer, size_t length) {
    return writePieces(state.file, mapVdi, &state, position, buffer, length);
}

bool vdiWritable(VdiState& state, uint64_t position, size_t length) {
    return piecesWritable(state.file, mapVdi, &state, position, length);
}

#endif
