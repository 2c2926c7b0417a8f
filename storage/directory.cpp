#include "directory.h"

#if DGSETUP_DISK_IMAGES

#include "long_name.h"
#include "short_name.h"

uint32_t entryFirstCluster(const FatVolume& volume, const uint8_t* entry) {
    const uint32_t low = readLe16(entry + ENTRY_FIRST_CLUSTER);
    return volume.fatBits == 32 ? (readLe16(entry + ENTRY_FIRST_CLUSTER_HIGH) << 16 | low) & FAT32_ENTRY_MASK : low;
}

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The path up to one part's end, for a message.
bool refusePath(ImageReason& reason, const char* path, size_t end, const char* after) {
    refuse(reason, "");
    char shown[IMAGE_REASON_SIZE];
    const size_t length = end < IMAGE_REASON_SIZE - 64 ? end : IMAGE_REASON_SIZE - 64;
    for (size_t i = 0; i < length; ++i) shown[i] = path[i];
    shown[length] = 0;
    addText(reason, shown);
    addText(reason, after);
    return false;
}

}  // namespace

bool findFile(FatVolume& volume, const char* path, FoundEntry& found, DirectoryWay& way, ImageReason& reason) {
    uint32_t directory = 0;  // the root
    way.count = 1;
    way.cluster[0] = volume.fatBits == 32 ? volume.rootCluster : 0;
    way.entry[0] = NO_ENTRY;
    size_t at = 0;
    for (;;) {
        while (isSeparator(path[at])) ++at;
        if (path[at] == 0) return refuse(reason, "the path names the root directory");
        const char* part = path + at;
        size_t length = 0;
        while (part[length] != 0 && !isSeparator(part[length])) ++length;
        at += length;

        LongName name{};
        uint32_t matches = 0;
        auto visit = [&](uint64_t position, const uint8_t* entry) {
            if (isLongNamePiece(entry)) {
                if (entry[ENTRY_NAME] != ENTRY_DELETED) takePiece(name, entry);
                return false;
            }
            const bool longName = longNameBelongs(name, entry) && longNameMatches(name, part, length);
            name.pieces = 0;
            if (entry[ENTRY_NAME] == ENTRY_DELETED || !(longName || shortNameMatches(entry, part, length)))
                return false;
            if (matches++ == 0) {
                found.position = position;
                found.directory = directory;
                for (size_t i = 0; i < DIRECTORY_ENTRY_SIZE; ++i) found.bytes[i] = entry[i];
            }
            return false;
        };
        if (!walkDirectory(volume, directory, visit, reason)) return false;
        if (matches == 0) return refusePath(reason, path, at, " not found in the image");
        if (matches > 1) return refusePath(reason, path, at, " is ambiguous: two entries answer to it");

        const uint8_t attributes = found.bytes[ENTRY_ATTRIBUTES];
        bool last = true;
        for (size_t k = at; path[k] != 0; ++k)
            if (!isSeparator(path[k])) last = false;
        if (!last) {
            if ((attributes & ATTRIBUTE_DIRECTORY) == 0) return refusePath(reason, path, at, " is not a directory");
            directory = entryFirstCluster(volume, found.bytes);
            if (!isCluster(volume, directory)) return refusePath(reason, path, at, ": its cluster is out of range");
            if (way.count == MAX_PATH_DEPTH) return refuse(reason, "the path is too deep");
            way.cluster[way.count] = directory;
            way.entry[way.count++] = found.position;
            continue;
        }
        if (attributes & ATTRIBUTE_DIRECTORY) return refusePath(reason, path, at, " is a directory");
        if (attributes & ATTRIBUTE_LABEL) return refusePath(reason, path, at, " is the volume label");
        return true;
    }
}

bool isTypeable(const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(name[i]);
        if (c < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' ||
            c == '|')
            return false;
    }
    return true;
}

bool walkTree(FatVolume& volume, DirectoryTree& tree,
              bool (*visit)(DirectoryTree& tree, uint32_t node, uint64_t position, const uint8_t* entry, void* context),
              void* context, ImageReason& reason) {
    tree.count = 1;
    tree.nodes[0] = TreeNode{0, NO_PARENT, true, {}};
    size_t waiting = 1;
    tree.pending[0] = 0;
    for (uint32_t walked = 0; waiting > 0; ++walked) {
        if (walked > volume.clusterCount) return refuse(reason, "the directory tree loops");
        const uint32_t node = tree.pending[--waiting];
        bool stopped = false;
        auto each = [&](uint64_t position, const uint8_t* entry) {
            if (!isLiveEntry(entry)) return false;
            if (!visit(tree, node, position, entry, context)) return stopped = true;
            if ((entry[ENTRY_ATTRIBUTES] & ATTRIBUTE_DIRECTORY) == 0) return false;
            const uint32_t cluster = entryFirstCluster(volume, entry);
            if (!isCluster(volume, cluster)) {
                refuse(reason, "a directory's cluster is out of range");
                return stopped = true;
            }
            if (tree.count == MAX_TREE_DIRECTORIES) {
                refuse(reason, "the volume holds too many directories to walk");
                return stopped = true;
            }
            TreeNode& next = tree.nodes[tree.count];
            const size_t length = shortNameOf(entry, next.name);
            next.cluster = cluster;
            next.parent = node;
            next.typeable = tree.nodes[node].typeable && isTypeable(next.name, length);
            tree.pending[waiting++] = static_cast<uint32_t>(tree.count++);
            return false;
        };
        if (!walkDirectory(volume, tree.nodes[node].cluster, each, reason) || stopped) return false;
    }
    return true;
}

bool treePath(const DirectoryTree& tree, uint32_t node, const char* name, char* path, size_t size) {
    // The names from the file up, then turned round part by part.
    size_t length = 0;
    const char* parts[MAX_PATH_DEPTH + 1];
    size_t count = 0;
    parts[count++] = name;
    for (uint32_t at = node; at != 0 && at != NO_PARENT; at = tree.nodes[at].parent) {
        if (count == MAX_PATH_DEPTH + 1) return false;
        parts[count++] = tree.nodes[at].name;
    }
    while (count > 0) {
        const char* part = parts[--count];
        if (length + 1 >= size) return false;
        path[length++] = '\\';
        for (; *part != 0; ++part) {
            if (length + 1 >= size) return false;
            path[length++] = *part;
        }
    }
    path[length] = 0;
    return true;
}

#endif
