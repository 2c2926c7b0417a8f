// What the growing container formats share: the guest disk cut into the
// format's units (clusters, blocks, grains), each mapped to where it lies in
// the file, and the tables behind the mapping read a slice at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"

// The container file as a driver sees it.
struct ContainerFile {
    FileHandle handle;
    uint64_t size;      // the file's bytes
    uint64_t diskSize;  // the guest disk's bytes, as the driver's open found
    const char* fault;  // why the last read or write failed
};

// Guest bytes from a position to the end of its unit.
struct Piece {
    uint64_t length;         // > 0
    uint64_t position;       // where they lie in the file; ZERO_PIECE when they read as zeros
    const char* unwritable;  // why they must not be written in place, nullptr when they may
};
constexpr uint64_t ZERO_PIECE = ~static_cast<uint64_t>(0);

// A driver's mapping of one guest position below the disk's size, given
// its state. False when the tables are damaged or the unit can not be read,
// the file's fault saying why. With forWrite, it also makes the checks only
// a write needs.
using MapPiece = bool (*)(void* state, uint64_t guest, bool forWrite, Piece& piece);

// Exactly length guest bytes, unit by unit, neighbouring units read in one.
FileResult readPieces(ContainerFile& file, MapPiece map, void* state, uint64_t position, void* buffer, size_t length);
// Whether every unit may be written, the file's fault saying why not.
bool piecesWritable(ContainerFile& file, MapPiece map, void* state, uint64_t position, size_t length);
// Every unit checked first; nothing written unless each may be.
FileResult writePieces(ContainerFile& file, MapPiece map, void* state, uint64_t position, const void* buffer,
                       size_t length);

// A slice of a table in the file, read on first use: a lookup reads one
// slice, not the table.
constexpr uint32_t SLICE_SIZE = 4096;
struct TableSlice {
    uint64_t start;   // where bytes[0] lies in the file
    uint32_t length;  // bytes held; 0: none yet
    uint8_t bytes[SLICE_SIZE];
};

// The entry of size bytes at position, in the table at [tableStart,
// tableEnd), which lies inside the file; entries are aligned to their size
// from tableStart. Null when the entry lies outside or can not be read.
const uint8_t* tableEntry(FileHandle file, TableSlice& slice, uint64_t tableStart, uint64_t tableEnd, uint64_t position,
                          uint32_t size);

// Every entry of size bytes in the table at [start, end), through the
// slice, given to visit until it returns false. False when visit stopped
// the walk or an entry could not be read.
template <typename Visit>
bool eachEntry(FileHandle file, TableSlice& slice, uint64_t start, uint64_t end, uint32_t size, Visit visit) {
    for (uint64_t at = start; at < end; at += size) {
        const uint8_t* entry = tableEntry(file, slice, start, end, at, size);
        if (entry == nullptr || !visit(entry)) return false;
    }
    return true;
}

// Whether the bytes begin with the text (a magic, a cookie).
inline bool bytesEqual(const uint8_t* bytes, const char* text) {
    for (; *text != 0; ++text, ++bytes)
        if (*bytes != static_cast<uint8_t>(*text)) return false;
    return true;
}
