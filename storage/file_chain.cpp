#include "file_chain.h"

#if DGSETUP_DISK_IMAGES

namespace {

constexpr const char* SHARED = "clusters are shared with another file or directory (cross-linked)";

// The value the chain's FAT entry for run k's last cluster holds: the next
// run's first cluster, or none (the chain's end, read from the FAT).
bool linkAfter(const GuardedChains& chains, size_t run, uint32_t* next) {
    if (run + 1 < chains.runCount && chains.chainOf[run + 1] == chains.chainOf[run] &&
        chains.firstRun[chains.chainOf[run]] != run + 1) {
        *next = chains.runs[run + 1].first;
        return true;
    }
    return false;
}

// Every mirrored copy holds the chain as the active copy does: a link to
// the cluster the runs say, and the same end.
bool mirrorsAgree(FatVolume& volume, const GuardedChains& chains, size_t firstRun, uint32_t end, ImageReason& reason) {
    for (uint32_t copy = 0; volume.mirrored && copy < volume.fatCount; ++copy) {
        if (copy == volume.activeFat) continue;
        for (size_t k = firstRun; k < chains.runCount; ++k) {
            const ClusterRun& run = chains.runs[k];
            for (uint32_t i = 0; i < run.count; ++i) {
                uint32_t expected = run.first + i + 1;
                if (i + 1 == run.count && !linkAfter(chains, k, &expected)) expected = end;
                uint32_t value;
                if (!readFatEntry(volume, copy, run.first + i, &value))
                    return refuse(reason, "the FAT can not be read");
                if (value != expected) return refuse(reason, "the FAT copies disagree on a cluster chain");
            }
        }
    }
    return true;
}

}  // namespace

bool guardChain(FatVolume& volume, GuardedChains& chains, uint32_t firstCluster, uint32_t size, uint64_t owner,
                ImageReason& reason) {
    const bool file = size != WHOLE_CHAIN;
    const uint64_t needed = file ? (uint64_t{size} + volume.clusterSize - 1) / volume.clusterSize : 0;
    if (file && needed == 0)
        return firstCluster == 0 || refuse(reason, "the file's cluster chain is longer than the file");
    if (file && needed > volume.clusterCount) return refuse(reason, "the file is larger than its volume");
    if (!file)
        for (size_t c = 0; c < chains.chainCount; ++c)
            if (chains.runs[chains.firstRun[c]].first == firstCluster && chains.owner[c] == owner) return true;
    if (chains.chainCount == MAX_GUARDED_CHAINS) return refuse(reason, "too many files to check at once");
    const char* breaks = file ? "the file's cluster chain breaks" : "a directory's cluster chain breaks";
    const char* loops = file ? "the file's cluster chain loops" : "a directory's cluster chain loops";
    const size_t firstRun = chains.runCount;
    const size_t chain = chains.chainCount;
    uint32_t cluster = firstCluster;
    uint32_t end = 0;
    LoopCheck loop = NEW_LOOP_CHECK;
    for (uint64_t i = 0;; ++i) {
        if (!isCluster(volume, cluster)) return refuse(reason, breaks);
        if (!file && i >= volume.clusterCount) return refuse(reason, loops);
        ClusterRun* last = chains.runCount > firstRun ? &chains.runs[chains.runCount - 1] : nullptr;
        if (last != nullptr && last->first + last->count == cluster) {
            ++last->count;
        } else {
            if (chains.runCount == MAX_GUARDED_RUNS) return refuse(reason, "the file lies in too many pieces");
            chains.chainOf[chains.runCount] = static_cast<uint32_t>(chain);
            chains.runs[chains.runCount++] = {cluster, 1};
        }
        uint32_t next;
        if (!fatEntryOf(volume, cluster, &next)) return refuse(reason, "the FAT can not be read");
        const bool lastNeeded = file && i + 1 == needed;
        if (next == 0)
            return refuse(reason, file ? "the file's cluster chain runs into a free cluster"
                                       : "a directory's cluster chain runs into a free cluster");
        if (marksBad(volume, next))
            return refuse(reason, file ? "the file's cluster chain runs into a bad cluster"
                                       : "a directory's cluster chain runs into a bad cluster");
        if (endsChain(volume, next)) {
            if (file && !lastNeeded) return refuse(reason, "the file's cluster chain is shorter than the file");
            end = next;
            break;
        }
        if (!isCluster(volume, next)) return refuse(reason, breaks);
        if (lastNeeded) {
            for (size_t k = firstRun; k < chains.runCount; ++k)
                if (next >= chains.runs[k].first && next - chains.runs[k].first < chains.runs[k].count)
                    return refuse(reason, loops);
            return refuse(reason, "the file's cluster chain is longer than the file");
        }
        if (comesRound(loop, next)) return refuse(reason, loops);
        cluster = next;
    }
    chains.owner[chain] = owner;
    chains.firstRun[chain] = static_cast<uint32_t>(firstRun);
    chains.chainCount = chain + 1;
    return mirrorsAgree(volume, chains, firstRun, end, reason);
}

bool guardFile(FatVolume& volume, GuardedChains& chains, const FoundEntry& file, const DirectoryWay& way,
               size_t* fileRuns, ImageReason& reason) {
    if (!guardChain(volume, chains, entryFirstCluster(volume, file.bytes), entryFileSize(file.bytes), file.position,
                    reason))
        return false;
    *fileRuns = chains.runCount;
    for (size_t k = 0; k < way.count; ++k)
        if (way.cluster[k] != 0 && !guardChain(volume, chains, way.cluster[k], WHOLE_CHAIN, way.entry[k], reason))
            return false;
    return true;
}

namespace {

// The guarded run holding cluster, or runCount.
size_t runHolding(const GuardedChains& chains, uint32_t cluster) {
    size_t low = 0, high = chains.runCount;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const ClusterRun& run = chains.runs[chains.order[middle]];
        if (run.first + run.count <= cluster)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == chains.runCount || cluster < chains.runs[chains.order[low]].first) return chains.runCount;
    return chains.order[low];
}

bool startsChain(const GuardedChains& chains, size_t run) { return chains.firstRun[chains.chainOf[run]] == run; }

}  // namespace

bool noChainRunsIn(FatVolume& volume, GuardedChains& chains, ImageReason& reason) {
    const size_t count = chains.runCount;
    if (count == 0) return true;
    // The runs by cluster number, to tell for any FAT entry at once whether
    // it points into a chain.
    for (size_t k = 0; k < count; ++k) {
        size_t j = k;
        for (; j > 0 && chains.runs[chains.order[j - 1]].first > chains.runs[k].first; --j)
            chains.order[j] = chains.order[j - 1];
        chains.order[j] = static_cast<uint32_t>(k);
    }
    for (size_t k = 1; k < count; ++k) {
        const ClusterRun& before = chains.runs[chains.order[k - 1]];
        if (before.first + before.count > chains.runs[chains.order[k]].first) return refuse(reason, SHARED);
    }
    // Every guarded cluster but a chain's first has exactly one entry
    // pointing at it, its own predecessor's; any other is another chain
    // running into it.
    bool shared = false;
    // Most entries point outside every guarded run: told at once.
    const uint32_t lowest = chains.runs[chains.order[0]].first;
    const ClusterRun& top = chains.runs[chains.order[count - 1]];
    const uint32_t highest = top.first + top.count - 1;
    const bool read = scanFat(volume, chains.scan, [&](uint32_t x, uint32_t y) {
        if (y < lowest || y > highest || shared) return;
        const size_t k = runHolding(chains, y);
        if (k == count) return;
        const ClusterRun& run = chains.runs[k];
        const bool inside = y != run.first;
        const bool linked = !inside && !startsChain(chains, k);
        const uint32_t predecessor = inside   ? y - 1
                                     : linked ? chains.runs[k - 1].first + chains.runs[k - 1].count - 1
                                              : 0;
        if ((!inside && !linked) || x != predecessor) shared = true;
    });
    if (!read) return refuse(reason, "the FAT can not be read");
    return !shared || refuse(reason, SHARED);
}

namespace {

struct OwnerCheck {
    FatVolume* volume;
    GuardedChains* chains;
    bool shared;
};

bool checkOwner(DirectoryTree&, uint32_t, uint64_t position, const uint8_t* entry, void* context) {
    OwnerCheck& check = *static_cast<OwnerCheck*>(context);
    const GuardedChains& chains = *check.chains;
    const uint32_t first = entryFirstCluster(*check.volume, entry);
    const size_t k = first == 0 ? chains.runCount : runHolding(chains, first);
    if (k == chains.runCount) return true;
    const uint32_t chain = chains.chainOf[k];
    if (chains.owner[chain] == position && startsChain(chains, k) && chains.runs[k].first == first) return true;
    check.shared = true;
    return false;
}

}  // namespace

bool noOtherEntryShares(FatVolume& volume, GuardedChains& chains, DirectoryTree& tree, ImageReason& reason) {
    if (chains.runCount == 0) return true;
    OwnerCheck check{&volume, &chains, false};
    if (walkTree(volume, tree, checkOwner, &check, reason)) return true;
    return check.shared ? refuse(reason, SHARED) : false;
}

#endif
