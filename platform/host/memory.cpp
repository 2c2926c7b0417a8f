// The real-mode address space, taken from the file DGSETUP_MEMORY names: the
// byte at segment:offset lies at file offset segment * 16 + offset. Mapped
// shared, so an emulator whose guest RAM is that file sees the update live.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "../memory.h"

namespace {

// Every address segment:offset can form.
constexpr size_t ADDRESS_SPACE_SIZE = 0xFFFF * 16 + 0x10000;

uint8_t* mapped = nullptr;
size_t mappedSize = 0;

void release() {
    if (mapped) munmap(mapped, mappedSize);
    mapped = nullptr;
    mappedSize = 0;
}

bool reach(uint16_t segment, uint16_t offset, size_t length, size_t* address) {
    *address = static_cast<size_t>(segment) * 16 + offset;
    return mapped && offset + length <= 0x10000 && *address + length <= mappedSize;
}

using UnalignedWord = uint16_t __attribute__((aligned(1), may_alias));

}  // namespace

MemoryResult memoryOpen() {
    release();
    const char* path = getenv("DGSETUP_MEMORY");
    if (!path || !*path) return MemoryResult::ABSENT;
    int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return MemoryResult::FAILED;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return MemoryResult::FAILED;
    }
    size_t size = static_cast<size_t>(info.st_size);
    if (size > ADDRESS_SPACE_SIZE) size = ADDRESS_SPACE_SIZE;
    if (size > 0) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            close(fd);
            return MemoryResult::FAILED;
        }
        mapped = static_cast<uint8_t*>(p);
        mappedSize = size;
    }
    close(fd);
    return MemoryResult::OK;
}

bool memoryRead(uint16_t segment, uint16_t offset, void* buffer, size_t length) {
    size_t address;
    if (!reach(segment, offset, length, &address)) return false;
    const volatile uint8_t* from = mapped + address;
    uint8_t* to = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i) to[i] = from[i];
    return true;
}

bool memoryWrite(uint16_t segment, uint16_t offset, const void* buffer, size_t length) {
    size_t address;
    if (!reach(segment, offset, length, &address)) return false;
    // Word by word in rising order: a reader running beside us may meet old
    // and new fields, but never half a word.
    const uint8_t* from = static_cast<const uint8_t*>(buffer);
    uint8_t* to = mapped + address;
    size_t i = 0;
    for (; i + 2 <= length; i += 2) {
        UnalignedWord word;
        __builtin_memcpy(&word, from + i, 2);
        *reinterpret_cast<volatile UnalignedWord*>(to + i) = word;
    }
    if (i < length) *reinterpret_cast<volatile uint8_t*>(to + i) = from[i];
    msync(mapped, mappedSize, MS_ASYNC);
    return true;
}
