// FAT directories: the entries of one directory in order, a path looked up
// from the root part by part, and the walk over every directory of a
// volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk_layout.h"
#include "fat_table.h"
#include "fat_volume.h"
#include "image_reason.h"

struct FoundEntry {
    uint64_t position;   // on the disk
    uint32_t directory;  // the first cluster of the directory holding it; 0: the root
    uint8_t bytes[DIRECTORY_ENTRY_SIZE];
};

uint32_t entryFirstCluster(const FatVolume& volume, const uint8_t* entry);
inline uint32_t entryFileSize(const uint8_t* entry) { return readLe32(entry + ENTRY_SIZE); }
inline bool isLongNamePiece(const uint8_t* entry) {
    return (entry[ENTRY_ATTRIBUTES] & ATTRIBUTE_KIND_MASK) == ATTRIBUTE_LONG_NAME;
}
// A file's or a directory's entry: not deleted, no "." or "..", no long-name
// piece, not the label.
inline bool isLiveEntry(const uint8_t* entry) {
    return entry[ENTRY_NAME] != ENTRY_DELETED && entry[ENTRY_NAME] != '.' && !isLongNamePiece(entry) &&
           (entry[ENTRY_ATTRIBUTES] & ATTRIBUTE_LABEL) == 0;
}

// A directory read in slices: the fixed root of FAT12/16 (firstCluster 0)
// or a cluster chain (0 on FAT32: the root's). visit(position, entry)
// returns true to stop; the walk stops too at the entry that ends the
// directory. The chain itself is checked whole elsewhere (file_chain.h).
constexpr uint32_t DIRECTORY_SLICE = 512;

template <typename Visit>
bool walkDirectory(FatVolume& volume, uint32_t firstCluster, Visit visit, ImageReason& reason) {
    uint8_t slice[DIRECTORY_SLICE];
    if (firstCluster == 0 && volume.fatBits != 32) {
        for (uint32_t done = 0; done < volume.rootBytes; done += DIRECTORY_SLICE) {
            const uint32_t length =
                volume.rootBytes - done < DIRECTORY_SLICE ? volume.rootBytes - done : DIRECTORY_SLICE;
            if (!readVolume(volume, volume.rootPosition + done, slice, length))
                return refuse(reason, "the root directory can not be read");
            for (uint32_t k = 0; k + DIRECTORY_ENTRY_SIZE <= length; k += DIRECTORY_ENTRY_SIZE)
                if (slice[k] == ENTRY_END || visit(volume.rootPosition + done + k, slice + k)) return true;
        }
        return true;
    }
    uint32_t cluster = firstCluster == 0 ? volume.rootCluster : firstCluster;
    LoopCheck loop = NEW_LOOP_CHECK;
    for (uint32_t walked = 0;; ++walked) {
        if (!isCluster(volume, cluster) || walked > volume.clusterCount)
            return refuse(reason, "a directory's cluster chain is broken");
        const uint64_t position = clusterPosition(volume, cluster);
        for (uint32_t done = 0; done < volume.clusterSize; done += DIRECTORY_SLICE) {
            if (!readVolume(volume, position + done, slice, DIRECTORY_SLICE))
                return refuse(reason, "a directory can not be read");
            for (uint32_t k = 0; k < DIRECTORY_SLICE; k += DIRECTORY_ENTRY_SIZE)
                if (slice[k] == ENTRY_END || visit(position + done + k, slice + k)) return true;
        }
        uint32_t next;
        if (!fatEntryOf(volume, cluster, &next)) return refuse(reason, "the FAT can not be read");
        if (endsChain(volume, next)) return true;
        if (comesRound(loop, next)) return refuse(reason, "a directory's cluster chain loops");
        cluster = next;
    }
}

// The directories on the way to a file: each one's first cluster (0: the
// fixed root) and where its own entry lies (NO_ENTRY for the root).
constexpr size_t MAX_PATH_DEPTH = 64;
constexpr uint64_t NO_ENTRY = ~uint64_t{0};
struct DirectoryWay {
    size_t count;
    uint32_t cluster[MAX_PATH_DEPTH];
    uint64_t entry[MAX_PATH_DEPTH];
};

// Walks path (parts split by \ or /, each matched against the 8.3 name or a
// long name whose checksum matches it) down from the root. A part that two
// entries answer to is refused as ambiguous; the entry found is a file's:
// a directory or the label is refused. way gets the directories passed.
bool findFile(FatVolume& volume, const char* path, FoundEntry& found, DirectoryWay& way, ImageReason& reason);

// Every directory of the volume, each walked once from the root: visit(tree,
// node, position, entry) for each live entry (isLiveEntry) of each, node
// being the directory's. Directories whose 8.3 path no typed name could
// give back are walked too, their nodes marked. Refuses a tree larger than
// the walk's table, or one holding more directories than the volume has
// clusters (a loop).
constexpr size_t MAX_TREE_DIRECTORIES = 8192;
constexpr uint32_t NO_PARENT = 0xFFFFFFFF;
struct TreeNode {
    uint32_t cluster;  // 0: the root
    uint32_t parent;
    bool typeable;  // a typed path can name it
    char name[13];
};
struct DirectoryTree {
    TreeNode nodes[MAX_TREE_DIRECTORIES];
    uint32_t pending[MAX_TREE_DIRECTORIES];
    size_t count;
};

// Whether a typed path can give the name back: no byte below 20h and none
// of the characters DOS keeps out of names, separators among them.
bool isTypeable(const char* name, size_t length);

bool walkTree(FatVolume& volume, DirectoryTree& tree,
              bool (*visit)(DirectoryTree& tree, uint32_t node, uint64_t position, const uint8_t* entry, void* context),
              void* context, ImageReason& reason);

// The path from the root of the node's directory and name ("\UTIL\NAME");
// false when it does not fit size.
bool treePath(const DirectoryTree& tree, uint32_t node, const char* name, char* path, size_t size);
