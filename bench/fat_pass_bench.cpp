// The open's pass over the FAT against a plain read of the same bytes:
//   dgsetup_fat_pass_bench IMAGE [PARTITION]
// Both read the active FAT copy in the same blocks, from the page cache
// after a first read; the pass also decodes every entry and looks each up
// among the guarded chains (the root directory's here), as the open does.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "storage/fat_table.h"
#include "storage/file_chain.h"
#include "storage/partition_table.h"

namespace {

DiskContainer disk;
FatVolume volume;
GuardedChains chains;

double seconds(void (*work)()) {
    work();  // into the page cache
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (took < best) best = took;
    }
    return best;
}

void plainRead() {
    const uint64_t bytes = fatEntryBytes(volume);
    const uint64_t base = volume.fatPosition + uint64_t{volume.activeFat} * volume.fatBytes;
    for (uint64_t done = 0; done < bytes; done += FAT_SCAN_BLOCK) {
        const size_t length = bytes - done < FAT_SCAN_BLOCK ? static_cast<size_t>(bytes - done) : FAT_SCAN_BLOCK;
        if (containerRead(disk, base + done, chains.scan.block, length) != FileResult::OK) std::exit(1);
    }
}

void fatPass() {
    ImageReason reason{};
    if (!noChainRunsIn(volume, chains, reason)) {
        std::fprintf(stderr, "%s\n", reason.text);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FileHandle file;
    ImageReason reason{};
    const uint32_t partition = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : ONLY_VOLUME;
    if (!fileOpenFor(FileAccess::READ, argv[1], &file) || !openContainer(file, disk, reason) ||
        !findVolume(disk, partition, volume, reason)) {
        std::fprintf(stderr, "%s\n", reason.text);
        return 1;
    }
    clearChains(chains);
    if (volume.fatBits == 32 && !guardChain(volume, chains, volume.rootCluster, WHOLE_CHAIN, NO_ENTRY, reason)) {
        std::fprintf(stderr, "%s\n", reason.text);
        return 1;
    }
    const double mib = static_cast<double>(fatEntryBytes(volume)) / (1024 * 1024);
    const double read = seconds(plainRead);
    const double pass = seconds(fatPass);
    std::printf(
        "FAT of %.1f MiB (%u clusters): plain read %.1f ms (%.0f MiB/s), the open's pass %.1f ms (%.0f MiB/s), "
        "pass at %.2f of the plain read's speed\n",
        mib, volume.clusterCount, read * 1000, mib / read, pass * 1000, mib / pass, read / pass);
    return 0;
}
