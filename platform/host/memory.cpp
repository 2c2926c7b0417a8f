// The real-mode address space, taken from the file DGSETUP_MEMORY names: the
// byte at segment:offset lies at file offset segment * 16 + offset. Reached
// through pread and pwrite, never mapped: an emulator whose guest RAM is that
// file (shared) still sees the update at once, and a file that shrinks or
// cannot be written under us is a failed call, not a SIGBUS.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "../memory.h"
#include "regular_file.h"

namespace {

int image = -1;

// Segments looked at per read of the marker search, and the read itself:
// those segments' first bytes plus room for the pattern behind the last.
constexpr size_t CHUNK_SEGMENTS = 0x1000;
constexpr size_t CHUNK_BYTES = CHUNK_SEGMENTS * 16 + SEGMENT_PATTERN_MAX;
uint8_t chunk[CHUNK_BYTES];

void release() {
    if (image >= 0) close(image);
    image = -1;
}

size_t addressOf(uint16_t segment, uint16_t offset) { return static_cast<size_t>(segment) * 16 + offset; }

// Reads up to length bytes at address; the count read (short where the
// image ends), or -1 when the read failed.
ssize_t readImage(size_t address, void* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = pread(image, static_cast<uint8_t*>(buffer) + done, length - done,
                          static_cast<off_t>(address + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool writeImage(size_t address, const uint8_t* bytes, size_t length) {
    for (;;) {
        ssize_t n = pwrite(image, bytes, length, static_cast<off_t>(address));
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(length);
    }
}

}  // namespace

MemoryResult memoryOpen() {
    release();
    const char* path = getenv("DGSETUP_MEMORY");
    if (!path || !*path) return MemoryResult::ABSENT;
    struct stat info;
    int fd = openRegularFile(path, &info);
    if (fd < 0) return MemoryResult::FAILED;
    image = fd;
    return MemoryResult::OK;
}

MemoryResult memoryRead(uint16_t segment, uint16_t offset, void* buffer, size_t length) {
    if (image < 0 || offset + length > 0x10000) return MemoryResult::ABSENT;
    ssize_t got = readImage(addressOf(segment, offset), buffer, length);
    if (got < 0) return MemoryResult::FAILED;
    return static_cast<size_t>(got) == length ? MemoryResult::OK : MemoryResult::ABSENT;
}

MemoryResult memoryWrite(uint16_t segment, uint16_t offset, const void* buffer, size_t length) {
    if (image < 0 || offset + length > 0x10000) return MemoryResult::ABSENT;
    size_t address = addressOf(segment, offset);
    // Memory does not grow: a write past the image's end would lengthen it.
    struct stat info;
    if (fstat(image, &info) != 0) return MemoryResult::FAILED;
    if (address + length > static_cast<size_t>(info.st_size)) return MemoryResult::ABSENT;
    // One call per word, in rising order: a reader running beside us may
    // meet old and new fields, but no word is split between two calls.
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    size_t i = 0;
    for (; i + 2 <= length; i += 2)
        if (!writeImage(address + i, bytes + i, 2)) return MemoryResult::FAILED;
    if (i < length && !writeImage(address + i, bytes + i, 1)) return MemoryResult::FAILED;
    return MemoryResult::OK;
}

MemoryResult memoryFindSegment(uint16_t first, uint16_t last, const void* pattern, size_t length,
                               uint16_t* segment) {
    if (image < 0 || length == 0 || length > SEGMENT_PATTERN_MAX) return MemoryResult::ABSENT;
    const uint8_t* wanted = static_cast<const uint8_t*>(pattern);
    for (uint32_t from = first; from <= last;) {
        size_t count = last - from + 1;
        if (count > CHUNK_SEGMENTS) count = CHUNK_SEGMENTS;
        ssize_t got = readImage(from * size_t{16}, chunk, (count - 1) * 16 + length);
        if (got < 0) return MemoryResult::FAILED;
        // Every 16th byte is a segment's first.
        for (size_t k = 0; k < count; ++k) {
            size_t at = k * 16;
            if (at + length > static_cast<size_t>(got)) return MemoryResult::ABSENT;  // the image ends
            if (chunk[at] == wanted[0] && memcmp(chunk + at + 1, wanted + 1, length - 1) == 0) {
                *segment = static_cast<uint16_t>(from + k);
                return MemoryResult::OK;
            }
        }
        from += static_cast<uint32_t>(count);
    }
    return MemoryResult::ABSENT;
}
