// The container layer as a command for the container tests:
//   container_probe IMAGE          the format and the guest disk's size
//   container_probe IMAGE dump OUT the whole guest disk into OUT
//   container_probe IMAGE write POSITION HEX   those bytes written at POSITION
// A refusal or a failed read or write prints its reason and ends with 2.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/disk_container.h"

namespace {

DiskContainer container;

const char* fault() { return containerFault(container); }

int failed(const char* what, FileResult result) {
    const char* why = fault();
    printf("%s %s: %s\n", what, result == FileResult::CUT_SHORT ? "cut short" : "failed", why ? why : "(no reason)");
    return 2;
}

const char* const NAMES[] = {"raw", "fixed-vhd", "dynamic-vhd", "qcow2", "vdi", "vmdk"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const bool writing = argc >= 3 && strcmp(argv[2], "write") == 0;
    FileHandle file;
    if (!fileOpenFor(writing ? FileAccess::UPDATE : FileAccess::READ, argv[1], &file)) {
        printf("can not open %s\n", argv[1]);
        return 64;
    }
    ImageReason reason{};
    if (!openContainer(file, container, reason)) {
        printf("refused: %s\n", reason.text);
        return 2;
    }
    if (argc == 2) {
        printf("%s %llu\n", NAMES[static_cast<int>(container.format)],
               static_cast<unsigned long long>(container.diskSize));
        return 0;
    }
    if (strcmp(argv[2], "dump") == 0 && argc == 4) {
        FILE* out = fopen(argv[3], "wb");
        if (out == nullptr) return 64;
        std::vector<uint8_t> block(1 << 20);
        for (uint64_t at = 0; at < container.diskSize; at += block.size()) {
            const size_t take = container.diskSize - at < block.size() ? container.diskSize - at : block.size();
            FileResult result = containerRead(container, at, block.data(), take);
            if (result != FileResult::OK) return failed("read", result);
            fwrite(block.data(), 1, take, out);
        }
        return fclose(out) == 0 ? 0 : 64;
    }
    if (writing && argc == 5) {
        const uint64_t position = strtoull(argv[3], nullptr, 0);
        std::vector<uint8_t> bytes;
        for (const char* hex = argv[4]; hex[0] && hex[1]; hex += 2) {
            char pair[3] = {hex[0], hex[1], 0};
            bytes.push_back(static_cast<uint8_t>(strtoul(pair, nullptr, 16)));
        }
        FileResult result = containerWrite(container, position, bytes.data(), bytes.size());
        if (result != FileResult::OK) return failed("write", result);
        return fileClose(file) == FileResult::OK ? 0 : 64;
    }
    return 64;
}
