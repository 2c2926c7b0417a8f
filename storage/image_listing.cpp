#include "image_listing.h"

#if DGSETUP_DISK_IMAGES

#include "../platform/console_text.h"
#include "../platform/exit_status.h"
#include "../platform/program_entry.h"
#include "directory.h"
#include "file_chain.h"
#include "image_probe.h"
#include "image_target.h"
#include "partition_table.h"
#include "short_name.h"

namespace {

constexpr size_t NAME_SIZE = 512;
constexpr size_t MAX_VOLUMES = 64;
constexpr size_t PATH_SIZE = 260;
constexpr size_t MAX_CANDIDATES = 1024;

// One volume's DIMGUARD.COM files, as the walk finds them.
struct Candidate {
    uint32_t partition;
    uint64_t position;  // of the entry
    char path[PATH_SIZE];
};

// All the listing works in, given to each step.
struct Listing {
    DiskContainer disk;
    FatVolume volume;
    GuardedChains chains;
    DirectoryTree tree;
    Candidate candidates[MAX_CANDIDATES];
    size_t count;
    uint32_t partition;  // the volume walked
    bool tooMany;
};

bool collect(DirectoryTree& tree, uint32_t node, uint64_t position, const uint8_t* entry, void* context) {
    Listing& listing = *static_cast<Listing*>(context);
    // Only what opens: no directory, no file too large to be a target.
    if ((entry[ENTRY_ATTRIBUTES] & ATTRIBUTE_DIRECTORY) || !hasShortName(entry, "DIMGUARDCOM") ||
        !tree.nodes[node].typeable || entryFileSize(entry) > LARGEST_INNER_FILE)
        return true;
    if (listing.count == MAX_CANDIDATES) {
        listing.tooMany = true;
        return true;
    }
    Candidate& candidate = listing.candidates[listing.count];
    candidate.partition = listing.partition;
    candidate.position = position;
    char name[SHORT_NAME_TEXT_SIZE];
    shortNameOf(entry, name);
    if (treePath(tree, node, name, candidate.path, PATH_SIZE)) ++listing.count;
    return true;
}

// The volume's DIMGUARD.COM files whose paths open the very entry they
// were built from, their chains and their directories' checked with one
// pass over the FAT and one walk over every directory.
bool listVolume(Listing& listing, ImageReason& reason) {
    FatVolume& volume = listing.volume;
    const size_t first = listing.count;
    clearChains(listing.chains);
    if (!walkTree(volume, listing.tree, collect, &listing, reason)) return false;
    if (listing.tooMany) return refuse(reason, "the image holds too many DIMGUARD.COM files to list");
    size_t kept = first;
    for (size_t k = first; k < listing.count; ++k) {
        Candidate& candidate = listing.candidates[k];
        FoundEntry found;
        DirectoryWay way;
        ImageReason unused{};
        // A path that is ambiguous, or leads elsewhere, is not offered.
        if (!findFile(volume, candidate.path, found, way, unused) || found.position != candidate.position) continue;
        size_t fileRuns;
        if (!guardFile(volume, listing.chains, found, way, &fileRuns, reason)) return false;
        if (kept != k) listing.candidates[kept] = candidate;
        ++kept;
    }
    listing.count = kept;
    return noChainRunsIn(volume, listing.chains, reason) &&
           noOtherEntryShares(volume, listing.chains, listing.tree, reason);
}

void append(char* name, size_t& length, const char* text) {
    // Stops at 511 characters, leaving room for the terminator.
    for (; *text != 0 && length + 1 < NAME_SIZE; ++text) name[length++] = *text;
    name[length] = 0;
}

}  // namespace

bool listImageTargets(const char* imageName, void (*found)(const char* name, void* context), void* context,
                      ImageReason& reason) {
    static Listing listing;
    reason.length = 0;
    FileHandle image;
    // Only a change needs the image writable: a listing opens it for reading.
    if (!fileOpenFor(FileAccess::READ, imageName, &image))
        return refuse(reason, fileOpenFailure() == OpenFailure::NOT_FOUND ? "the image is missing"
                                                                          : "the image can not be opened");
    // What the plain search would take for a program is no image to list.
    if (probeDiskImage(image) != ImageProbe::DISK_IMAGE) {
        fileClose(image);
        return refuse(reason, "no FAT file system found");
    }
    uint32_t numbers[MAX_VOLUMES];
    size_t count = 0;
    bool listed = openContainer(image, listing.disk, reason) &&
                  fatVolumeNumbers(listing.disk, numbers, MAX_VOLUMES, &count, reason);
    // Every volume is checked whole before the first name is offered: a
    // damaged image offers none.
    listing.count = 0;
    listing.tooMany = false;
    for (size_t k = 0; listed && k < count; ++k) {
        listing.partition = numbers[k];
        listed = findVolume(listing.disk, numbers[k], listing.volume, reason) &&
                 volumeClosedCleanly(listing.volume, reason) && listVolume(listing, reason);
    }
    for (size_t c = 0; listed && c < listing.count; ++c) {
        const Candidate& candidate = listing.candidates[c];
        char name[NAME_SIZE];
        size_t length = 0;
        append(name, length, imageName);
        append(name, length, "::");
        if (candidate.partition != ONLY_VOLUME) {
            ImageReason number{};
            addNumber(number, candidate.partition);
            append(name, length, number.text);
            append(name, length, ":");
        }
        append(name, length, candidate.path);
        found(name, context);
    }
    if (!listed) takeContainerFault(listing.disk, reason);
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
