// Arbitrary disk images through the image reader: whatever the image
// holds, a file it opens maps every offset into the volume's data area,
// into clusters of the file's own chain, no two file clusters onto one;
// reads and writes through it stay there, and the image's other bytes are
// never written. Every name the listing offers opens.
//
// Input: one byte choosing the path inside (a root file, one in a
// directory, a primary or a logical partition's), then the image's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "memory_file.h"
#include "storage/image_listing.h"
#include "storage/image_target.h"

namespace {

ImageTarget target;

std::vector<uint8_t> imageBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    check(pread(memoryFile(), bytes.data(), size, 0) == static_cast<ssize_t>(size), "read back");
    return bytes;
}

void listed(const char* name, void* names) { static_cast<std::vector<std::string>*>(names)->push_back(name); }

// The listing, then each name it gave opened; the image unchanged by all.
void checkListing(const char* imageName, const std::vector<uint8_t>& original) {
    std::vector<std::string> names;
    ImageReason reason{};
    if (!listImageTargets(imageName, listed, &names, reason)) check(reason.length > 0, "a refused listing says why");
    for (const std::string& name : names) {
        ImageReason refusal{};
        const bool opened = openImageTarget(target, name.c_str(), FileAccess::READ, refusal);
        if (!opened) fprintf(stderr, "%s: %s\n", name.c_str(), refusal.text);
        check(opened, "a listed name opens");
        fileClose(target.image);
    }
    check(imageBytes(original.size()) == original, "listing leaves the image");
}

const char* const PATHS[] = {"::/DIMGUARD.COM", "::\\DOS\\dimguard.com", "::1:/DIMGUARD.COM", "::5:/DIMGUARD.COM"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* path = PATHS[data[0] % 4];
    std::vector<uint8_t> original(data + 1, data + size);
    int fd = memoryFile();
    check(ftruncate(fd, 0) == 0 &&
              pwrite(fd, original.data(), original.size(), 0) == static_cast<ssize_t>(original.size()),
          "write the image");

    char imageName[64];
    snprintf(imageName, sizeof imageName, "/proc/self/fd/%d", fd);
    checkListing(imageName, original);
    char name[96];
    snprintf(name, sizeof name, "%s%s", imageName, path);
    ImageReason reason{};
    if (!openImageTarget(target, name, FileAccess::UPDATE, reason)) {
        check(reason.length > 0 && reason.text[reason.length] == 0, "a refusal says why");
        check(imageBytes(original.size()) == original, "a refused image is unchanged");
        return 0;
    }

    const FatVolume& volume = target.volume;
    check(volume.start < volume.end && volume.end <= original.size(), "the volume inside the image");
    check(volume.dataPosition >= volume.start && volume.dataPosition <= volume.end, "the data area inside the volume");
    const size_t runCount = target.runCount;
    const ClusterRun* runs = target.chains.runs;
    std::set<uint32_t> clusters;
    for (size_t k = 0; k < runCount; ++k)
        for (uint32_t c = 0; c < runs[k].count; ++c) {
            check(clusters.insert(runs[k].first + c).second, "no cluster twice in the file");
            check(runs[k].first + c >= 2 && runs[k].first + c <= volume.clusterCount + 1, "a cluster of the volume");
        }

    // Every offset that starts a cluster or lies just before one's end.
    std::set<uint64_t> mappedClusters;
    uint32_t fileSize = 0;
    for (uint32_t offset = 0;; offset += volume.clusterSize) {
        uint64_t position;
        uint32_t length;
        if (!innerFileMap(target, offset, &position, &length)) break;
        fileSize = offset + length;
        check(position >= volume.dataPosition && length > 0 && position + length <= volume.end,
              "a mapped piece inside the data area");
        uint64_t cluster = (position - volume.dataPosition) / volume.clusterSize + 2;
        check((position - volume.dataPosition) % volume.clusterSize == 0, "a cluster's start");
        check(clusters.count(static_cast<uint32_t>(cluster)) == 1, "a cluster of the file's chain");
        check(mappedClusters.insert(cluster).second, "two offsets never on one cluster");
        uint64_t last;
        uint32_t rest;
        check(innerFileMap(target, offset + length - 1, &last, &rest) && last == position + length - 1 && rest == 1,
              "a piece unbroken to its end");
        if (offset > 0xFFFFFFFFu - volume.clusterSize) break;
    }
    for (uint32_t offset = 0; offset < fileSize; offset += volume.clusterSize) {
        uint64_t position;
        uint32_t length;
        check(innerFileMap(target, offset, &position, &length), "every offset below the end mapped");
        offset += length - volume.clusterSize;
    }

    // A write over the whole file changes its clusters' bytes and nothing else.
    std::vector<uint8_t> file(fileSize);
    check(innerFileReadAt(target, 0, file.data(), file.size()) == FileResult::OK, "the whole file read");
    uint8_t beyond;
    check(innerFileReadAt(target, static_cast<int32_t>(fileSize), &beyond, 1) == FileResult::CUT_SHORT,
          "nothing past its end");
    for (uint8_t& byte : file) byte = static_cast<uint8_t>(~byte);
    check(innerFileWriteAt(target, 0, file.data(), file.size()) == FileResult::OK, "the whole file written");
    std::vector<uint8_t> after = imageBytes(original.size());
    for (size_t p = 0; p < original.size(); ++p) {
        if (after[p] == original[p]) continue;
        check(p >= volume.dataPosition && p < volume.end, "written inside the data area");
        check(clusters.count(static_cast<uint32_t>((p - volume.dataPosition) / volume.clusterSize + 2)) == 1,
              "written inside the file's clusters");
    }
    fileClose(target.image);
    return 0;
}
