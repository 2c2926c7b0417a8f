// The memory services over an image file: positioned reads and writes,
// never mapped, so an emulator whose guest RAM is that file (shared) sees the
// update at once, and an image that shrinks or cannot be written under us is
// a failed call, not a crash.
#include "memory_image.h"

#include "../memory.h"

namespace {

// Segments looked at per read of the marker search, and the read itself:
// those segments' first bytes plus room for the pattern behind the last.
constexpr size_t CHUNK_SEGMENTS = 0x1000;
constexpr size_t CHUNK_BYTES = CHUNK_SEGMENTS * 16 + SEGMENT_PATTERN_MAX;
uint8_t chunk[CHUNK_BYTES];

uint64_t addressOf(uint16_t segment, uint16_t offset) { return uint64_t{segment} * 16 + offset; }

bool sameBytes(const uint8_t* a, const uint8_t* b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

MemoryResult memoryRead(uint16_t segment, uint16_t offset, void* buffer, size_t length) {
    if (!isMemoryImageOpen() || offset + length > 0x10000) return MemoryResult::ABSENT;
    int64_t got = memoryImageRead(addressOf(segment, offset), buffer, length);
    if (got < 0) return MemoryResult::FAILED;
    return static_cast<size_t>(got) == length ? MemoryResult::OK : MemoryResult::ABSENT;
}

MemoryResult memoryWrite(uint16_t segment, uint16_t offset, const void* buffer, size_t length) {
    if (!isMemoryImageOpen() || offset + length > 0x10000) return MemoryResult::ABSENT;
    uint64_t address = addressOf(segment, offset);
    // Memory does not grow: a write past the image's end would lengthen it.
    int64_t size = memoryImageLength();
    if (size < 0) return MemoryResult::FAILED;
    if (address + length > static_cast<uint64_t>(size)) return MemoryResult::ABSENT;
    // One call per word, in rising order: a reader running beside us may
    // meet old and new fields, but no word is split between two calls.
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    size_t i = 0;
    for (; i + 2 <= length; i += 2)
        if (!memoryImageWrite(address + i, bytes + i, 2)) return MemoryResult::FAILED;
    if (i < length && !memoryImageWrite(address + i, bytes + i, 1)) return MemoryResult::FAILED;
    return MemoryResult::OK;
}

MemoryResult memoryFindSegment(uint16_t first, uint16_t last, const void* pattern, size_t length, uint16_t* segment) {
    if (!isMemoryImageOpen() || length == 0 || length > SEGMENT_PATTERN_MAX) return MemoryResult::ABSENT;
    const uint8_t* wanted = static_cast<const uint8_t*>(pattern);
    for (uint32_t from = first; from <= last;) {
        size_t count = last - from + 1;
        if (count > CHUNK_SEGMENTS) count = CHUNK_SEGMENTS;
        int64_t got = memoryImageRead(uint64_t{from} * 16, chunk, (count - 1) * 16 + length);
        if (got < 0) return MemoryResult::FAILED;
        // Every 16th byte is a segment's first.
        for (size_t k = 0; k < count; ++k) {
            size_t at = k * 16;
            if (at + length > static_cast<size_t>(got)) return MemoryResult::ABSENT;  // the image ends
            if (chunk[at] == wanted[0] && sameBytes(chunk + at + 1, wanted + 1, length - 1)) {
                *segment = static_cast<uint16_t>(from + k);
                return MemoryResult::OK;
            }
        }
        from += static_cast<uint32_t>(count);
    }
    return MemoryResult::ABSENT;
}
