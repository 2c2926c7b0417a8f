// The real-mode address space, taken from the file DGSETUP_MEMORY names,
// as on Linux: the byte at segment:offset lies at file offset
// segment * 16 + offset. Positioned reads and writes, never mapped, so an
// emulator whose guest RAM is that file sees the update at once. Without
// the variable there is no resident copy to find.
#include <cstring>

#include "../memory.h"

// After our headers: its SHORT and the like would shadow our names.
#include <windows.h>

namespace {

HANDLE image = INVALID_HANDLE_VALUE;

// Segments looked at per read of the marker search, and the read itself:
// those segments' first bytes plus room for the pattern behind the last.
constexpr size_t CHUNK_SEGMENTS = 0x1000;
constexpr size_t CHUNK_BYTES = CHUNK_SEGMENTS * 16 + SEGMENT_PATTERN_MAX;
uint8_t chunk[CHUNK_BYTES];

constexpr DWORD NAME_ROOM = 32768;
wchar_t imageName[NAME_ROOM];

void release() {
    if (image != INVALID_HANDLE_VALUE) CloseHandle(image);
    image = INVALID_HANDLE_VALUE;
}

size_t addressOf(uint16_t segment, uint16_t offset) { return static_cast<size_t>(segment) * 16 + offset; }

OVERLAPPED at(size_t address) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(address);
    return where;
}

// Reads up to length bytes at address; the count read (short where the
// image ends), or -1 when the read failed.
long readImage(size_t address, void* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        OVERLAPPED where = at(address + done);
        DWORD got = 0;
        if (!ReadFile(image, static_cast<uint8_t*>(buffer) + done, static_cast<DWORD>(length - done), &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<long>(done);
}

bool writeImage(size_t address, const uint8_t* bytes, size_t length) {
    OVERLAPPED where = at(address);
    DWORD written = 0;
    return WriteFile(image, bytes, static_cast<DWORD>(length), &written, &where) && written == length;
}

}  // namespace

MemoryResult memoryOpen() {
    release();
    DWORD length = GetEnvironmentVariableW(L"DGSETUP_MEMORY", imageName, NAME_ROOM);
    if (length == 0) return MemoryResult::ABSENT;
    if (length >= NAME_ROOM) return MemoryResult::FAILED;
    HANDLE handle = CreateFileW(imageName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return MemoryResult::FAILED;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return MemoryResult::FAILED;
    }
    image = handle;
    return MemoryResult::OK;
}

MemoryResult memoryRead(uint16_t segment, uint16_t offset, void* buffer, size_t length) {
    if (image == INVALID_HANDLE_VALUE || offset + length > 0x10000) return MemoryResult::ABSENT;
    long got = readImage(addressOf(segment, offset), buffer, length);
    if (got < 0) return MemoryResult::FAILED;
    return static_cast<size_t>(got) == length ? MemoryResult::OK : MemoryResult::ABSENT;
}

MemoryResult memoryWrite(uint16_t segment, uint16_t offset, const void* buffer, size_t length) {
    if (image == INVALID_HANDLE_VALUE || offset + length > 0x10000) return MemoryResult::ABSENT;
    size_t address = addressOf(segment, offset);
    // Memory does not grow: a write past the image's end would lengthen it.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(image, &size)) return MemoryResult::FAILED;
    if (static_cast<LONGLONG>(address + length) > size.QuadPart) return MemoryResult::ABSENT;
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
    if (image == INVALID_HANDLE_VALUE || length == 0 || length > SEGMENT_PATTERN_MAX) return MemoryResult::ABSENT;
    const uint8_t* wanted = static_cast<const uint8_t*>(pattern);
    for (uint32_t from = first; from <= last;) {
        size_t count = last - from + 1;
        if (count > CHUNK_SEGMENTS) count = CHUNK_SEGMENTS;
        long got = readImage(from * size_t{16}, chunk, (count - 1) * 16 + length);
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
