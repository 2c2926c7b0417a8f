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

#include "../memory.h"
#include "../pc/memory_image.h"
#include "regular_file.h"

namespace {

int image = -1;

void release() {
    if (image >= 0) close(image);
    image = -1;
}

}  // namespace

bool isMemoryImageOpen() { return image >= 0; }

int64_t memoryImageRead(uint64_t address, void* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n =
            pread(image, static_cast<uint8_t*>(buffer) + done, length - done, static_cast<off_t>(address + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool memoryImageWrite(uint64_t address, const uint8_t* bytes, size_t length) {
    for (;;) {
        ssize_t n = pwrite(image, bytes, length, static_cast<off_t>(address));
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(length);
    }
}

int64_t memoryImageLength() {
    struct stat info;
    if (fstat(image, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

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
