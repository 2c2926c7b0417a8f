#include "image_target.h"

#if DGSETUP_DISK_IMAGES

#include "../platform/clock.h"
#include "image_in_use.h"
#include "partition_table.h"
#include "target_file.h"

namespace {

constexpr size_t IMAGE_NAME_SIZE = 260;

bool closeRefused(ImageTarget& target) {
    fileClose(target.image);
    return false;
}

// Says what is true of an image that did not open.
bool refuseOpen(ImageReason& reason) {
    switch (fileOpenFailure()) {
        case OpenFailure::NOT_FOUND: return refuse(reason, "the image is missing");
        case OpenFailure::NO_PERMISSION: return refuse(reason, "the image can not be opened: permission denied");
        case OpenFailure::READ_ONLY:
            return refuse(reason, "the image is read-only: its settings can be shown, not changed");
        case OpenFailure::FOLDER: return refuse(reason, "the image's name is a folder's");
        default: return refuse(reason, "the image can not be opened");
    }
}

}  // namespace

const char* imageSeparatorOf(const char* name) {
    const char* found = nullptr;
    for (const char* c = name; c[0] != 0; ++c)
        if (c[0] == ':' && c[1] == ':') found = c;
    return found;
}

namespace {

// A growing container must take the save where the entry lies (allocated,
// not shared with a snapshot): a change is refused with its reason before
// anything is read for the record. The record's own pieces are checked
// before its write.
bool writableInPlace(ImageTarget& target, ImageReason& reason) {
    if (containerWritable(target.disk, target.entry.position, DIRECTORY_ENTRY_SIZE)) return true;
    const char* fault = containerFault(target.disk);
    return refuse(reason, fault != nullptr ? fault : "the image can not be written in place");
}

}  // namespace

bool isImageName(const char* name) {
    const char* separator = imageSeparatorOf(name);
    return separator != nullptr && separator != name;
}

bool openImageTarget(ImageTarget& target, const char* name, FileAccess access, ImageReason& reason) {
    reason.length = 0;
    const char* separator = imageSeparatorOf(name);
    if (separator == nullptr || separator == name) return refuse(reason, "no image named");
    char imageName[IMAGE_NAME_SIZE];
    const size_t length = static_cast<size_t>(separator - name);
    if (length >= sizeof imageName) return refuse(reason, "the image's name is too long");
    for (size_t i = 0; i < length; ++i) imageName[i] = name[i];
    imageName[length] = 0;

    const char* path = separator + 2;
    uint32_t partition = ONLY_VOLUME;
    size_t digits = 0;
    while (path[digits] >= '0' && path[digits] <= '9' && digits < 4) ++digits;
    if (digits > 0 && path[digits] == ':') {
        for (size_t i = 0; i < digits; ++i) partition = partition * 10 + static_cast<uint32_t>(path[i] - '0');
        if (partition == ONLY_VOLUME) return refuse(reason, "partitions are numbered from 1");
        path += digits + 1;
    }

    if (!fileOpenFor(access, imageName, &target.image)) return refuseOpen(reason);
    // Only a change needs the emulators' lock free; a listing only reads.
    if (access == FileAccess::UPDATE) {
        if (!fileLockImage(target.image)) {
            refuseInUse(reason);
            return closeRefused(target);
        }
        fileUnlockImage(target.image);
    }
    FatVolume& volume = target.volume;
    DirectoryWay way;
    clearChains(target.chains);
    if (!openContainer(target.image, target.disk, reason) || !findVolume(target.disk, partition, volume, reason) ||
        !volumeClosedCleanly(volume, reason) || !findFile(volume, path, target.entry, way, reason)) {
        takeContainerFault(target.disk, reason);
        return closeRefused(target);
    }
    target.size = entryFileSize(target.entry.bytes);
    if (target.size > LARGEST_INNER_FILE) {
        refuse(reason, "the file is larger than 2 GiB");
        return closeRefused(target);
    }
    if (access == FileAccess::UPDATE && (target.entry.bytes[ENTRY_ATTRIBUTES] & ATTRIBUTE_READ_ONLY)) {
        refuse(reason, "the file is read-only: its settings can be shown, not changed");
        return closeRefused(target);
    }
    if (!guardFile(volume, target.chains, target.entry, way, &target.runCount, reason)) return closeRefused(target);
    if (!noChainRunsIn(volume, target.chains, reason) ||
        !noOtherEntryShares(volume, target.chains, target.tree, reason) ||
        (access == FileAccess::UPDATE && !writableInPlace(target, reason)))
        return closeRefused(target);
    target.position = 0;
    if (target.clock == nullptr) target.clock = readLocalTime;
    return true;
}

bool innerFileMap(const ImageTarget& target, uint32_t offset, uint64_t* position, uint32_t* length) {
    if (offset >= target.size) return false;
    const uint32_t clusterSize = target.volume.clusterSize;
    uint32_t index = offset / clusterSize;
    for (size_t k = 0; k < target.runCount; ++k) {
        const ClusterRun& run = target.chains.runs[k];
        if (index >= run.count) {
            index -= run.count;
            continue;
        }
        const uint32_t within = offset % clusterSize;
        *position = clusterPosition(target.volume, run.first + index) + within;
        const uint64_t unbroken = uint64_t{run.count - index} * clusterSize - within;
        const uint32_t left = target.size - offset;
        *length = unbroken < left ? static_cast<uint32_t>(unbroken) : left;
        return true;
    }
    return false;
}

FileResult innerFileSeek(ImageTarget& target, int32_t offset) {
    if (offset < 0) return FileResult::FAILED;
    target.position = static_cast<uint32_t>(offset);
    return FileResult::OK;
}

int32_t innerFileReadBlock(ImageTarget& target, const uint8_t** data) {
    uint64_t position;
    uint32_t length;
    if (!innerFileMap(target, target.position, &position, &length)) return 0;
    if (length > IMAGE_BLOCK_SIZE) length = IMAGE_BLOCK_SIZE;
    if (containerRead(target.disk, position, target.block, length) != FileResult::OK) return -1;
    target.position += length;
    *data = target.block;
    return static_cast<int32_t>(length);
}

namespace {

// The file's bytes offset..offset + length, piece by piece where its
// clusters lie apart.
FileResult transfer(ImageTarget& target, bool writing, int32_t offset, uint8_t* bytes, size_t length) {
    if (offset < 0) return FileResult::FAILED;
    // Every piece writable in place before the first is written: never half a record.
    for (uint32_t at = static_cast<uint32_t>(offset), left = static_cast<uint32_t>(length); writing && left > 0;) {
        uint64_t position;
        uint32_t unbroken;
        if (!innerFileMap(target, at, &position, &unbroken)) return FileResult::FAILED;
        const uint32_t piece = unbroken < left ? unbroken : left;
        if (!containerWritable(target.disk, position, piece)) return FileResult::FAILED;
        at += piece;
        left -= piece;
    }
    uint32_t at = static_cast<uint32_t>(offset);
    while (length > 0) {
        uint64_t position;
        uint32_t unbroken;
        if (!innerFileMap(target, at, &position, &unbroken))
            return writing ? FileResult::FAILED : FileResult::CUT_SHORT;
        const size_t piece = unbroken < length ? unbroken : length;
        const FileResult result = writing ? containerWrite(target.disk, position, bytes, piece)
                                          : containerRead(target.disk, position, bytes, piece);
        if (result != FileResult::OK) return result;
        at += static_cast<uint32_t>(piece);
        bytes += piece;
        length -= piece;
    }
    return FileResult::OK;
}

}  // namespace

FileResult innerFileReadAt(ImageTarget& target, int32_t offset, void* buffer, size_t length) {
    return transfer(target, false, offset, static_cast<uint8_t*>(buffer), length);
}

FileResult innerFileWriteAt(ImageTarget& target, int32_t offset, const void* buffer, size_t length) {
    // Only read from: the write passes the bytes on unchanged.
    return transfer(target, true, offset, static_cast<uint8_t*>(const_cast<void*>(buffer)), length);
}

namespace {

bool sameBytes(const uint8_t* a, const uint8_t* b, size_t from, size_t length) {
    for (size_t i = from; i < from + length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

constexpr int FIRST_YEAR = 1980;

}  // namespace

bool innerFileEntryUnchanged(ImageTarget& target) {
    uint8_t now[DIRECTORY_ENTRY_SIZE];
    if (containerRead(target.disk, target.entry.position, now, sizeof now) != FileResult::OK) return false;
    const uint8_t* then = target.entry.bytes;
    return sameBytes(now, then, ENTRY_NAME, ENTRY_SHORT_NAME_SIZE + 1) &&  // the name and the attributes
           sameBytes(now, then, ENTRY_FIRST_CLUSTER_HIGH, 2) && sameBytes(now, then, ENTRY_FIRST_CLUSTER, 2) &&
           sameBytes(now, then, ENTRY_SIZE, 4);
}

FileResult innerFileStamp(ImageTarget& target) {
    // The entry as it is now, which the save has just checked: only the
    // attribute byte, the time and the date change.
    uint8_t entry[DIRECTORY_ENTRY_SIZE];
    if (containerRead(target.disk, target.entry.position, entry, sizeof entry) != FileResult::OK)
        return FileResult::FAILED;
    entry[ENTRY_ATTRIBUTES] = static_cast<uint8_t>(entry[ENTRY_ATTRIBUTES] | ATTRIBUTE_ARCHIVE);
    LocalTime now;
    // A clock that can not tell, or a year DOS can not write: the time
    // stays, as a DOS without a clock set would leave it.
    if (target.clock(&now) && now.year >= FIRST_YEAR && now.year < FIRST_YEAR + 128) {
        writeLe16(entry + ENTRY_TIME, static_cast<uint32_t>(now.hour << 11 | now.minute << 5 | now.second / 2));
        writeLe16(entry + ENTRY_DATE, static_cast<uint32_t>((now.year - FIRST_YEAR) << 9 | now.month << 5 | now.day));
    }
    return containerWrite(target.disk, target.entry.position + ENTRY_ATTRIBUTES, entry + ENTRY_ATTRIBUTES,
                          ENTRY_DATE + 2 - ENTRY_ATTRIBUTES);
}

// The target's calls for a file in an image: the file's bytes through its
// chain, and the save's steps around the record's write.
constexpr TargetOperations FILE_IN_IMAGE = {
    [](TargetFile& target, int32_t offset) { return innerFileSeek(*target.image, offset); },
    [](TargetFile& target, const uint8_t** data) { return innerFileReadBlock(*target.image, data); },
    [](TargetFile& target, int32_t offset, void* buffer, size_t length) {
        return innerFileReadAt(*target.image, offset, buffer, length);
    },
    [](TargetFile& target, int32_t offset, const void* buffer, size_t length) {
        return innerFileWriteAt(*target.image, offset, buffer, length);
    },
    [](TargetFile& target) { return fileLockImage(target.file); },
    [](TargetFile& target) { fileUnlockImage(target.file); },
    [](TargetFile& target) { return innerFileEntryUnchanged(*target.image); },
    [](TargetFile& target) { return innerFileStamp(*target.image); },
};

#endif
