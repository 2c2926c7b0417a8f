// Arbitrary container files through the container layer: whatever the
// header and tables say, a read or a write stays inside the file and never
// changes its size; a write that succeeds changes what the guest sees
// exactly where it wrote and nowhere else in the guest bytes looked at; a
// write refused leaves the file unchanged.
//
// Input: two bytes choosing where to write (in 512-byte steps from the disk's
// start, or back from its end), then the container file's bytes.
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "memory_file.h"
#include "storage/disk_container.h"

namespace {

constexpr size_t WINDOW = 64 * 1024;  // guest bytes compared around the write and at the disk's start
constexpr size_t WRITTEN = 73;

DiskContainer container;

std::vector<uint8_t> fileBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    check(pread(memoryFile(), bytes.data(), size, 0) == static_cast<ssize_t>(size), "read back");
    return bytes;
}

bool reopen(FileHandle file) {
    ImageReason reason{};
    return openContainer(file, container, reason);
}

// The guest bytes at [at, at + length), or false when they can not be read.
bool guest(uint64_t at, size_t length, std::vector<uint8_t>& bytes) {
    bytes.assign(length, 0);
    const FileResult result = containerRead(container, at, bytes.data(), length);
    return result == FileResult::OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t step = data[0] | (data[1] & 0x7F) << 8;
    const bool fromEnd = (data[1] & 0x80) != 0;
    std::vector<uint8_t> original(data + 2, data + size);
    const int fd = memoryFile();
    check(ftruncate(fd, 0) == 0 &&
              pwrite(fd, original.data(), original.size(), 0) == static_cast<ssize_t>(original.size()),
          "write the file");
    FileHandle file{fd};
    ImageReason reason{};
    if (!openContainer(file, container, reason)) {
        check(reason.length > 0 && reason.text[reason.length] == 0, "a refusal says why");
        check(fileBytes(original.size()) == original, "a refused container is unchanged");
        return 0;
    }
    if (container.diskSize < WRITTEN) return 0;
    uint64_t at = static_cast<uint64_t>(step) * 512;
    if (at > container.diskSize - WRITTEN) at = container.diskSize - WRITTEN;
    if (fromEnd) at = container.diskSize - WRITTEN - at;

    // The guest around the write and at the disk's start, as they read now.
    const uint64_t around = at > WINDOW / 2 ? at - WINDOW / 2 : 0;
    const size_t aroundLength =
        static_cast<size_t>(container.diskSize - around < WINDOW ? container.diskSize - around : WINDOW);
    const size_t startLength = static_cast<size_t>(container.diskSize < WINDOW ? container.diskSize : WINDOW);
    std::vector<uint8_t> aroundBefore, startBefore;
    const bool aroundRead = guest(around, aroundLength, aroundBefore);
    const bool startRead = guest(0, startLength, startBefore);
    check(fileBytes(original.size()) == original, "reads change nothing");
    uint8_t beyond;
    check(containerRead(container, container.diskSize, &beyond, 1) != FileResult::OK, "nothing past the disk");

    uint8_t written[WRITTEN];
    for (size_t k = 0; k < WRITTEN; ++k) written[k] = static_cast<uint8_t>(0xA5 ^ k);
    const FileResult result = containerWrite(container, at, written, WRITTEN);
    std::vector<uint8_t> after = fileBytes(original.size());
    check(after.size() == original.size(), "the file's size kept");
    if (result != FileResult::OK) {
        check(after == original, "a refused write leaves the file");
        return 0;
    }

    // Seen afresh: the written bytes where they were written, nothing else moved.
    check(reopen(file), "an image written opens again");
    std::vector<uint8_t> seen;
    check(guest(at, WRITTEN, seen) && std::vector<uint8_t>(written, written + WRITTEN) == seen,
          "the guest reads what was written");
    if (aroundRead) {
        check(guest(around, aroundLength, seen), "the guest around the write still reads");
        for (size_t k = 0; k < aroundLength; ++k)
            if (around + k < at || around + k >= at + WRITTEN)
                check(seen[k] == aroundBefore[k], "a write changes the guest only where it wrote");
    }
    if (startRead) {
        check(guest(0, startLength, seen), "the disk's start still reads");
        for (size_t k = 0; k < startLength; ++k)
            if (k < at || k >= at + WRITTEN) check(seen[k] == startBefore[k], "the disk's start unchanged");
    }
    return 0;
}
