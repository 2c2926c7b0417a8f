// Cluster chains checked whole before anything is written: the file's and
// those of the directories on the way to it, each held as runs of adjacent
// clusters; then one pass over the FAT and one over every directory find
// whatever else shares a cluster with them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "directory.h"
#include "fat_table.h"
#include "fat_volume.h"
#include "image_reason.h"

// A run of adjacent clusters, in the chain's order.
struct ClusterRun {
    uint32_t first;
    uint32_t count;
};

constexpr size_t MAX_GUARDED_RUNS = 16384;
constexpr size_t MAX_GUARDED_CHAINS = 1024;
constexpr uint32_t WHOLE_CHAIN = 0xFFFFFFFF;  // a directory's: to its end, whatever its length

// The chains nothing else may share a cluster with, their runs one after
// the other.
struct GuardedChains {
    ClusterRun runs[MAX_GUARDED_RUNS];
    uint32_t chainOf[MAX_GUARDED_RUNS];
    uint32_t order[MAX_GUARDED_RUNS];  // the runs by cluster number
    size_t runCount;
    size_t chainCount;
    uint64_t owner[MAX_GUARDED_CHAINS];  // where the entry naming the chain lies; NO_ENTRY: the root's
    uint32_t firstRun[MAX_GUARDED_CHAINS];
    FatScan scan;
};

inline void clearChains(GuardedChains& chains) { chains.runCount = chains.chainCount = 0; }

// Follows the chain from firstCluster and adds it. A file's (size in
// bytes) must hold exactly the clusters its size needs and end there; a
// directory's (WHOLE_CHAIN) must end. Either must meet no free or bad
// cluster, never loop or break, and read the same in every mirrored FAT
// copy. A directory already guarded is not added twice. A file of size 0
// owns no cluster and adds none.
bool guardChain(FatVolume& volume, GuardedChains& chains, uint32_t firstCluster, uint32_t size, uint64_t owner,
                ImageReason& reason);

// The file's chain and every directory's on the way (the fixed root has
// none); *fileRuns: where the file's runs end among the chains' runs.
bool guardFile(FatVolume& volume, GuardedChains& chains, const FoundEntry& file, const DirectoryWay& way,
               size_t* fileRuns, ImageReason& reason);

// Refuses when the chains share a cluster with each other, or when any FAT
// entry but a chain's own links points into one: one pass over the active
// FAT.
bool noChainRunsIn(FatVolume& volume, GuardedChains& chains, ImageReason& reason);

// Refuses when a directory entry anywhere on the volume other than a
// chain's own starts inside a guarded chain: a walk over every directory.
bool noOtherEntryShares(FatVolume& volume, GuardedChains& chains, DirectoryTree& tree, ImageReason& reason);
