#include "container_qcow2.h"

#if DGSETUP_DISK_IMAGES

#include "disk_layout.h"

namespace {

constexpr uint32_t HEADER_READ = 104;
constexpr uint32_t MAGIC = 0;
constexpr uint32_t VERSION = 4;
constexpr uint32_t BACKING_FILE_OFFSET = 8;
constexpr uint32_t CLUSTER_BITS = 20;
constexpr uint32_t SIZE = 24;
constexpr uint32_t CRYPT_METHOD = 32;
constexpr uint32_t L1_SIZE = 36;
constexpr uint32_t L1_TABLE_OFFSET = 40;
constexpr uint32_t REFCOUNT_TABLE_OFFSET = 48;
constexpr uint32_t REFCOUNT_TABLE_CLUSTERS = 56;
constexpr uint32_t INCOMPATIBLE_FEATURES = 72;
constexpr uint32_t AUTOCLEAR_FEATURES = 88;
constexpr uint32_t REFCOUNT_ORDER = 96;
constexpr uint32_t HEADER_LENGTH = 100;

constexpr uint64_t DIRTY = 1u << 0;
constexpr uint64_t CORRUPT = 1u << 1;
constexpr uint64_t EXTERNAL_DATA = 1u << 2;
constexpr uint64_t COMPRESSION_TYPE = 1u << 3;  // only compressed clusters differ: those are refused anyway
constexpr uint64_t EXTENDED_L2 = 1u << 4;
constexpr uint64_t AUTOCLEAR_BITMAPS = 1u << 0;

constexpr uint64_t COPIED = static_cast<uint64_t>(1) << 63;
constexpr uint64_t COMPRESSED = static_cast<uint64_t>(1) << 62;
constexpr uint64_t ALL_ZEROS = 1;
constexpr uint64_t OFFSET_BITS = 0x00FFFFFFFFFFFE00u;
constexpr uint64_t L1_RESERVED = ~(OFFSET_BITS | COPIED);
constexpr uint64_t L2_RESERVED = ~(OFFSET_BITS | COPIED | COMPRESSED | ALL_ZEROS);
constexpr uint64_t REFCOUNT_TABLE_RESERVED = 0x1FF;
// QEMU's own limits: clusters up to 2 MiB, an L1 table up to 32 MiB.
constexpr uint32_t MAX_CLUSTER_BITS = 21;
constexpr uint32_t MIN_CLUSTER_BITS = 9;
constexpr uint32_t MAX_L1_ENTRIES = 32u * 1024 * 1024 / 8;

constexpr const char* DAMAGED = "a qcow2 cluster's refcount or tables are damaged: check the image first";
constexpr const char* OUTSIDE = "a qcow2 table points outside the file";
constexpr const char* SHARED =
    "the file's qcow2 clusters are shared with an internal snapshot (qemu-img snapshot -l): not supported";

bool aligned(uint64_t position, uint32_t clusterBits) {
    return (position & ((static_cast<uint64_t>(1) << clusterBits) - 1)) == 0;
}

// A cluster at position wholly inside the file, on a cluster's start.
bool clusterInside(const Qcow2State& state, uint64_t position) {
    const uint32_t bits = state.clusterBits;
    return aligned(position, bits) && position < state.file.size &&
           state.file.size - position >= static_cast<uint64_t>(1) << bits;
}

// A cluster's refcount, through the refcount table and its block.
bool refcount(Qcow2State& state, uint64_t host, uint64_t* count) {
    const uint32_t bits = state.clusterBits;
    const uint32_t countBits = 1u << state.refcountOrder;
    const uint64_t perBlock = (static_cast<uint64_t>(8) << bits) / countBits;
    const uint64_t index = host >> bits;
    const uint64_t tableAt = state.refcountPosition + index / perBlock * 8;
    uint8_t entry[8];
    if (tableAt >= state.refcountEnd || fileReadAtPosition(state.file.handle, tableAt, entry, 8) != FileResult::OK)
        return false;
    const uint64_t block = readBe64(entry);
    if ((block & REFCOUNT_TABLE_RESERVED) != 0) return false;
    if (block == 0) {
        *count = 0;
        return true;
    }
    if (!clusterInside(state, block)) return false;
    const uint64_t bit = index % perBlock * countBits;
    uint8_t bytes[8];
    const uint32_t size = countBits >= 8 ? countBits / 8 : 1;
    if (fileReadAtPosition(state.file.handle, block + bit / 8, bytes, size) != FileResult::OK) return false;
    if (countBits < 8) {
        *count = bytes[0] >> (bit % 8) & ((1u << countBits) - 1);
        return true;
    }
    *count = 0;
    for (uint32_t k = 0; k < size; ++k) *count = *count << 8 | bytes[k];
    return true;
}

// Whether the host cluster holds one guest cluster's data and nothing else:
// no table lies there and no other L2 entry points there. The refcounts say
// so in an intact image; a damaged one can say so falsely, so the tables
// themselves are looked through (only before a write).
bool holdsOneCluster(Qcow2State& state, uint64_t host, bool* once) {
    const uint32_t bits = state.clusterBits;
    const uint64_t clusterSize = static_cast<uint64_t>(1) << bits;
    const uint64_t l1End = state.l1Position + static_cast<uint64_t>(state.l1Entries) * 8;
    auto overlaps = [&](uint64_t start, uint64_t end) { return start < host + clusterSize && end > host; };
    *once = false;
    if (overlaps(0, clusterSize) || overlaps(state.l1Position, l1End) ||
        overlaps(state.refcountPosition, state.refcountEnd))
        return true;
    // Stopped by something else over the cluster: true, *once false; by a read that failed: false.
    bool covered = false;
    auto refcountBlock = [&](const uint8_t* entry) {
        covered = (readBe64(entry) & ~REFCOUNT_TABLE_RESERVED) == host;
        return !covered;
    };
    if (!eachEntry(state.file.handle, state.l2, state.refcountPosition, state.refcountEnd, 8, refcountBlock))
        return covered;
    uint32_t seen = 0;
    // The compressed entries' offset field: its width depends on the cluster size.
    const uint32_t sizeShift = 62 - (bits - 8);
    const uint64_t compressedOffset = (static_cast<uint64_t>(1) << sizeShift) - 1;
    auto l2Entry = [&](const uint8_t* bytes) {
        const uint64_t entry = readBe64(bytes);
        if ((entry & COMPRESSED) != 0) {
            // Its data runs from the offset over one to many 512-byte sectors.
            const uint64_t start = entry & compressedOffset;
            const uint64_t sectors = ((entry & ~COMPRESSED & ~COPIED) >> sizeShift) + 1;
            covered = overlaps(start, start + sectors * 512);
        } else if ((entry & OFFSET_BITS) == host) {
            ++seen;
        }
        return !covered;
    };
    auto l2Table = [&](const uint8_t* bytes) {
        const uint64_t table = readBe64(bytes) & OFFSET_BITS;
        if (table == 0) return true;
        covered = overlaps(table, table + clusterSize);
        return !covered && clusterInside(state, table) &&
               eachEntry(state.file.handle, state.l2, table, table + clusterSize, 8, l2Entry);
    };
    if (!eachEntry(state.file.handle, state.l1, state.l1Position, l1End, 8, l2Table)) return covered;
    *once = seen == 1;
    return true;
}

bool mapQcow2(void* opaque, uint64_t guest, bool forWrite, Piece& piece) {
    Qcow2State& state = *static_cast<Qcow2State*>(opaque);
    const char** fault = &state.file.fault;
    const uint32_t bits = state.clusterBits;
    const uint64_t clusterSize = static_cast<uint64_t>(1) << bits;
    const uint64_t cluster = guest >> bits;
    const uint64_t l2Entries = clusterSize / 8;
    const uint64_t l1Index = cluster / l2Entries;
    const uint64_t inCluster = guest & (clusterSize - 1);
    piece.length = clusterSize - inCluster;
    piece.position = ZERO_PIECE;
    piece.unwritable = "a qcow2 cluster is not allocated";
    *fault = OUTSIDE;
    if (l1Index >= state.l1Entries) return false;
    const uint64_t l1End = state.l1Position + static_cast<uint64_t>(state.l1Entries) * 8;
    const uint8_t* l1 =
        tableEntry(state.file.handle, state.l1, state.l1Position, l1End, state.l1Position + l1Index * 8, 8);
    if (l1 == nullptr) return false;
    const uint64_t l1Entry = readBe64(l1);
    const uint64_t table = l1Entry & OFFSET_BITS;
    if ((l1Entry & L1_RESERVED) != 0) return false;
    if (table == 0) return true;
    if (!clusterInside(state, table)) return false;
    const uint8_t* l2 =
        tableEntry(state.file.handle, state.l2, table, table + clusterSize, table + cluster % l2Entries * 8, 8);
    if (l2 == nullptr) return false;
    const uint64_t entry = readBe64(l2);
    if ((entry & COMPRESSED) != 0) {
        *fault = "compressed qcow2 clusters are not supported";
        return false;
    }
    const uint64_t host = entry & OFFSET_BITS;
    if ((entry & L2_RESERVED) != 0 || (state.version == 2 && (entry & ALL_ZEROS) != 0)) return false;
    if ((entry & ALL_ZEROS) != 0) {
        piece.unwritable = "a qcow2 cluster of the file is marked all-zeros";
        return true;
    }
    if (host == 0 && (entry & COPIED) != 0) return false;
    if (host == 0) return true;
    if (!clusterInside(state, host)) return false;
    piece.position = host + inCluster;
    piece.unwritable = nullptr;
    if (!forWrite) return true;
    uint64_t count;
    if ((l1Entry & COPIED) == 0 || (entry & COPIED) == 0) {
        piece.unwritable = SHARED;
    } else if (!refcount(state, host, &count)) {
        return false;
    } else if (count != 1) {
        piece.unwritable = count > 1 ? SHARED : DAMAGED;
    } else {
        // The tables never change here: a cluster found to be one guest cluster's stays so.
        bool once = host == state.ownCluster;
        if (!once && !holdsOneCluster(state, host, &once)) return false;
        if (!once) piece.unwritable = DAMAGED;
        if (once) state.ownCluster = host;
    }
    return true;
}

}  // namespace

bool qcow2Recognised(const uint8_t* first, size_t length) { return length >= 4 && bytesEqual(first, "QFI\xFB"); }

bool qcow2Open(Qcow2State& state, ImageReason& reason) {
    uint8_t header[HEADER_READ];
    if (state.file.size < sizeof header ||
        fileReadAtPosition(state.file.handle, 0, header, sizeof header) != FileResult::OK ||
        !qcow2Recognised(header + MAGIC, 4))
        return refuse(reason, "the qcow2 header is damaged");
    state.version = readBe32(header + VERSION);
    if (state.version != 2 && state.version != 3)
        return refuseNumbered(reason, "qcow2 version ", state.version, " is not supported");
    if (readBe64(header + BACKING_FILE_OFFSET) != 0)
        return refuse(reason, "qcow2 images with a backing file are not supported");
    if (readBe32(header + CRYPT_METHOD) != 0) return refuse(reason, "encrypted qcow2 images are not supported");
    state.refcountOrder = 4;
    if (state.version == 3) {
        const uint64_t incompatible = readBe64(header + INCOMPATIBLE_FEATURES);
        if ((incompatible & DIRTY) != 0)
            return refuse(reason, "the qcow2 image is dirty (not closed cleanly, or in use): check it first");
        if ((incompatible & CORRUPT) != 0) return refuse(reason, "the qcow2 image is marked corrupt: check it first");
        if ((incompatible & EXTERNAL_DATA) != 0)
            return refuse(reason, "qcow2 images with an external data file are not supported");
        if ((incompatible & EXTENDED_L2) != 0)
            return refuse(reason, "qcow2 images with extended L2 entries are not supported");
        if ((incompatible & ~(COMPRESSION_TYPE)) != 0)
            return refuse(reason, "the qcow2 image uses features not supported");
        // Persistent bitmaps must see every write; this edit would not tell them.
        const uint64_t autoclear = readBe64(header + AUTOCLEAR_FEATURES);
        if ((autoclear & AUTOCLEAR_BITMAPS) != 0)
            return refuse(reason, "qcow2 images with persistent bitmaps are not supported");
        if (autoclear != 0) return refuse(reason, "the qcow2 image uses features not supported");
        state.refcountOrder = readBe32(header + REFCOUNT_ORDER);
        const uint32_t headerLength = readBe32(header + HEADER_LENGTH);
        if (headerLength < HEADER_READ || headerLength % 8 != 0 || state.refcountOrder > 6)
            return refuse(reason, "the qcow2 header is damaged");
    }
    state.clusterBits = readBe32(header + CLUSTER_BITS);
    if (state.clusterBits < MIN_CLUSTER_BITS || state.clusterBits > MAX_CLUSTER_BITS)
        return refuse(reason, "the qcow2 header is damaged (cluster size)");
    const uint32_t bits = state.clusterBits;
    state.file.diskSize = readBe64(header + SIZE);
    state.l1Entries = readBe32(header + L1_SIZE);
    state.l1Position = readBe64(header + L1_TABLE_OFFSET);
    state.refcountPosition = readBe64(header + REFCOUNT_TABLE_OFFSET);
    const uint64_t refcountClusters = readBe32(header + REFCOUNT_TABLE_CLUSTERS);
    // The L1 table must cover the disk: one entry per L2 table of clusterSize / 8 clusters.
    const uint32_t coverBits = bits + bits - 3;
    const uint64_t needed = (state.file.diskSize >> coverBits) +
                            ((state.file.diskSize & ((static_cast<uint64_t>(1) << coverBits) - 1)) != 0 ? 1 : 0);
    if (state.file.diskSize > (static_cast<uint64_t>(1) << 56) || state.l1Entries > MAX_L1_ENTRIES ||
        state.l1Entries < needed)
        return refuse(reason, "the qcow2 header is damaged (L1 table size)");
    const uint64_t l1Bytes = static_cast<uint64_t>(state.l1Entries) * 8;
    if (!aligned(state.l1Position, bits) || state.l1Position > state.file.size ||
        state.file.size - state.l1Position < l1Bytes)
        return refuse(reason, "the qcow2 header is damaged (L1 table outside the file)");
    state.refcountEnd = state.refcountPosition + (refcountClusters << bits);
    if (!aligned(state.refcountPosition, bits) || refcountClusters == 0 || refcountClusters > state.file.size ||
        state.refcountPosition > state.file.size ||
        state.file.size - state.refcountPosition < (refcountClusters << bits))
        return refuse(reason, "the qcow2 header is damaged (refcount table outside the file)");
    state.l1.length = 0;
    state.l2.length = 0;
    state.ownCluster = 0;
    state.file.fault = nullptr;
    return true;
}

FileResult qcow2Read(Qcow2State& state, uint64_t position, void* buffer, size_t length) {
    return readPieces(state.file, mapQcow2, &state, position, buffer, length);
}

FileResult qcow2Write(Qcow2State& state, uint64_t position, const void* buffer, size_t length) {
    return writePieces(state.file, mapQcow2, &state, position, buffer, length);
}

bool qcow2Writable(Qcow2State& state, uint64_t position, size_t length) {
    return piecesWritable(state.file, mapQcow2, &state, position, length);
}

#endif
