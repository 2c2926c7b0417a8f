#include "image_listing.h"

#if DGSETUP_DISK_IMAGES

#include "../platform/console_text.h"
#include "../platform/exit_status.h"
#include "../platform/program_entry.h"
#include "disk_image.h"
#include "fat_volume.h"

namespace {

constexpr size_t NAME_SIZE = 512;
constexpr size_t MAX_VOLUMES = 64;

struct Listing {
    const char* imageName;
    uint32_t partition;
    FatVolume* volume;
    void (*found)(const char* name, void* context);
    void* context;
    bool damaged;
    bool offering;  // false on the first walk, which only checks
    ImageReason* reason;
};

ClusterRun runs[MAX_CLUSTER_RUNS];

bool isDimguard(const uint8_t* entry) {
    const char NAME[] = "DIMGUARDCOM";
    for (size_t i = 0; i < 11; ++i)
        if (upperCase(static_cast<char>(entry[i])) != NAME[i]) return false;
    return true;
}

void append(char* name, size_t& length, const char* text) {
    for (; *text != 0 && length + 1 < NAME_SIZE; ++text) name[length++] = *text;
    name[length] = 0;
}

void offer(const char* path, const FoundEntry& entry, void* context) {
    Listing& listing = *static_cast<Listing*>(context);
    if (listing.damaged || !isDimguard(entry.bytes)) return;
    size_t count;
    FatVolume& volume = *listing.volume;
    if (!mapChain(volume, entryFirstCluster(volume, entry.bytes), entryFileSize(entry.bytes), runs, &count,
                  *listing.reason) ||
        !ownsItsClusters(volume, entry, runs, count, *listing.reason)) {
        listing.damaged = true;
        return;
    }
    if (!listing.offering) return;
    char name[NAME_SIZE];
    size_t length = 0;
    append(name, length, listing.imageName);
    append(name, length, "::");
    if (listing.partition != ONLY_VOLUME) {
        ImageReason number{};
        addNumber(number, listing.partition);
        append(name, length, number.text);
        append(name, length, ":");
    }
    append(name, length, path);
    listing.found(name, listing.context);
}

}  // namespace

bool listImageTargets(const char* imageName, void (*found)(const char* name, void* context), void* context,
                      ImageReason& reason) {
    reason.length = 0;
    FileHandle image;
    if (!fileOpen(imageName, &image)) return refuse(reason, "the image is missing or can not be opened");
    bool listed = fileLockImage(image) ||
                  refuse(reason, "the image is in use (an emulator or another program has it open): close it first");
    if (listed) fileUnlockImage(image);
    uint32_t numbers[MAX_VOLUMES];
    size_t count = 0;
    static DiskContainer disk;
    listed =
        listed && openContainer(image, disk, reason) && fatVolumeNumbers(disk, numbers, MAX_VOLUMES, &count, reason);
    // Every volume is checked whole before the first name is offered: a
    // damaged image offers none.
    static FatVolume volume;
    for (int walk = 0; walk < 2; ++walk) {
        for (size_t k = 0; listed && k < count; ++k) {
            Listing listing{imageName, numbers[k], &volume, found, context, false, walk == 1, &reason};
            listed = findVolume(disk, numbers[k], volume, reason) && volumeClosedCleanly(volume, reason) &&
                     walkTree(volume, offer, &listing, reason) && !listing.damaged;
        }
    }
    if (!listed) takeContainerFault(disk, reason);
    fileClose(image);
    return listed;
}

namespace {

void printName(const char* name, void*) { printOut("%s\n", name); }

}  // namespace

int listImageFiles(const char* imageName) {
    ImageReason reason{};
    if (listImageTargets(imageName, printName, nullptr, reason)) return STATUS_OK;
    reportError("Error! Can not find or error opening %s!\n\a", imageName);
    reportError("%s\n", reason.text);
    return STATUS_FAILED;
}

#endif
