#include "image_target.h"

#if DGSETUP_DISK_IMAGES

#include "../platform/clock.h"
#include "disk_image.h"

namespace {

constexpr size_t IMAGE_NAME_SIZE = 260;
constexpr size_t BLOCK_SIZE = 64 * 1024;

struct ImageTarget {
    FileHandle image;
    DiskContainer disk;
    FatVolume volume;
    FoundEntry entry;
    uint32_t size;
    ClusterRun runs[MAX_CLUSTER_RUNS];
    size_t runCount;
    uint32_t position;  // where the next block is read
    uint8_t block[BLOCK_SIZE];
};
ImageTarget target;

// The last "::": a path inside an image holds none, a Linux name may.
const char* separatorOf(const char* name) {
    const char* found = nullptr;
    for (const char* c = name; c[0] != 0; ++c)
        if (c[0] == ':' && c[1] == ':') found = c;
    return found;
}

bool closeRefused(FileHandle image) {
    fileClose(image);
    return false;
}

}  // namespace

namespace {

// A growing container must take the save where the entry lies (allocated,
// not shared with a snapshot): refused with its reason before anything is
// read for the record. The record's own pieces are checked before its write.
bool writableInPlace(ImageReason& reason) {
    if (containerWritable(target.disk, target.entry.position, DIRECTORY_ENTRY_SIZE)) return true;
    const char* fault = containerFault(target.disk);
    return refuse(reason, fault != nullptr ? fault : "the image can not be written in place");
}

}  // namespace

bool isImageName(const char* name) {
    const char* separator = separatorOf(name);
    return separator != nullptr && separator != name;
}

bool openImageTarget(const char* name, FileHandle* image, ImageReason& reason) {
    reason.length = 0;
    const char* separator = separatorOf(name);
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

    if (!fileOpen(imageName, image)) return refuse(reason, "the image is missing or can not be opened");
    target.image = *image;
    if (!fileLockImage(*image)) {
        refuse(reason, "the image is in use (an emulator or another program has it open): close it first");
        return closeRefused(*image);
    }
    fileUnlockImage(*image);
    FatVolume& volume = target.volume;
    if (!openContainer(*image, target.disk, reason) || !findVolume(target.disk, partition, volume, reason) ||
        !volumeClosedCleanly(volume, reason) || !findFile(volume, path, target.entry, reason)) {
        takeContainerFault(target.disk, reason);
        return closeRefused(*image);
    }
    target.size = entryFileSize(target.entry.bytes);
    if (target.size > 0x7FFFFFFF) {
        refuse(reason, "the file is larger than 2 GiB");
        return closeRefused(*image);
    }
    if (!mapChain(volume, entryFirstCluster(volume, target.entry.bytes), target.size, target.runs, &target.runCount,
                  reason) ||
        !ownsItsClusters(volume, target.entry, target.runs, target.runCount, reason) || !writableInPlace(reason))
        return closeRefused(*image);
    target.position = 0;
    return true;
}

bool imageMap(uint32_t offset, uint64_t* position, uint32_t* length) {
    if (offset >= target.size) return false;
    const uint32_t clusterSize = target.volume.clusterSize;
    uint32_t index = offset / clusterSize;
    for (size_t k = 0; k < target.runCount; ++k) {
        const ClusterRun& run = target.runs[k];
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

const FatVolume& imageVolume() { return target.volume; }

const ClusterRun* imageRuns(size_t* count) {
    *count = target.runCount;
    return target.runs;
}

FileResult imageSeek(int32_t offset) {
    if (offset < 0) return FileResult::FAILED;
    target.position = static_cast<uint32_t>(offset);
    return FileResult::OK;
}

int32_t imageReadBlock(const uint8_t** data) {
    uint64_t position;
    uint32_t length;
    if (!imageMap(target.position, &position, &length)) return 0;
    if (length > BLOCK_SIZE) length = BLOCK_SIZE;
    if (containerRead(target.disk, position, target.block, length) != FileResult::OK) return -1;
    target.position += length;
    *data = target.block;
    return static_cast<int32_t>(length);
}

namespace {

// The file's bytes offset..offset + length, piece by piece where its
// clusters lie apart.
FileResult transfer(bool writing, int32_t offset, uint8_t* bytes, size_t length) {
    if (offset < 0) return FileResult::FAILED;
    // Every piece writable in place before the first is written: never half a record.
    for (uint32_t at = static_cast<uint32_t>(offset), left = static_cast<uint32_t>(length); writing && left > 0;) {
        uint64_t position;
        uint32_t unbroken;
        if (!imageMap(at, &position, &unbroken)) return FileResult::FAILED;
        const uint32_t piece = unbroken < left ? unbroken : left;
        if (!containerWritable(target.disk, position, piece)) return FileResult::FAILED;
        at += piece;
        left -= piece;
    }
    uint32_t at = static_cast<uint32_t>(offset);
    while (length > 0) {
        uint64_t position;
        uint32_t unbroken;
        if (!imageMap(at, &position, &unbroken)) return writing ? FileResult::FAILED : FileResult::CUT_SHORT;
        const size_t piece = unbroken < length ? unbroken : length;
        FileResult result = writing ? containerWrite(target.disk, position, bytes, piece)
                                    : containerRead(target.disk, position, bytes, piece);
        if (result != FileResult::OK) return result;
        at += static_cast<uint32_t>(piece);
        bytes += piece;
        length -= piece;
    }
    return FileResult::OK;
}

}  // namespace

FileResult imageReadAt(int32_t offset, void* buffer, size_t length) {
    return transfer(false, offset, static_cast<uint8_t*>(buffer), length);
}

FileResult imageWriteAt(int32_t offset, const void* buffer, size_t length) {
    // Only read from: the write passes the bytes on unchanged.
    return transfer(true, offset, static_cast<uint8_t*>(const_cast<void*>(buffer)), length);
}

bool imageLock() { return fileLockImage(target.image); }
void imageUnlock() { fileUnlockImage(target.image); }

bool imageEntryUnchanged() {
    uint8_t now[DIRECTORY_ENTRY_SIZE];
    if (containerRead(target.disk, target.entry.position, now, sizeof now) != FileResult::OK) return false;
    for (size_t i = 0; i < DIRECTORY_ENTRY_SIZE; ++i)
        if (now[i] != target.entry.bytes[i]) return false;
    return true;
}

namespace {

constexpr size_t ATTRIBUTES_AT = 11;
constexpr size_t TIME_AT = 22;  // then the date at 24
constexpr int FIRST_YEAR = 1980;

}  // namespace

FileResult imageStampEntry() {
    uint8_t* entry = target.entry.bytes;
    entry[ATTRIBUTES_AT] = static_cast<uint8_t>(entry[ATTRIBUTES_AT] | ATTRIBUTE_ARCHIVE);
    LocalTime now;
    // A clock that can not tell, or a year DOS can not write: the time
    // stays, as a DOS without a clock set would leave it.
    if (readLocalTime(&now) && now.year >= FIRST_YEAR && now.year < FIRST_YEAR + 128) {
        const unsigned time = static_cast<unsigned>(now.hour << 11 | now.minute << 5 | now.second / 2);
        const unsigned date = static_cast<unsigned>((now.year - FIRST_YEAR) << 9 | now.month << 5 | now.day);
        entry[TIME_AT] = static_cast<uint8_t>(time);
        entry[TIME_AT + 1] = static_cast<uint8_t>(time >> 8);
        entry[TIME_AT + 2] = static_cast<uint8_t>(date);
        entry[TIME_AT + 3] = static_cast<uint8_t>(date >> 8);
    }
    // The attribute byte to the date: the bytes between are as read, which
    // the save has just checked.
    return containerWrite(target.disk, target.entry.position + ATTRIBUTES_AT, entry + ATTRIBUTES_AT,
                          TIME_AT + 4 - ATTRIBUTES_AT);
}

#endif
