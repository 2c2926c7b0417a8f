#include "target_file.h"

// The plain file's calls, each the platform's own.
constexpr TargetOperations PLAIN_FILE = {
    [](TargetFile& target, int32_t offset) { return fileSeek(target.file, offset); },
    [](TargetFile& target, const uint8_t** data) { return fileReadBlock(target.file, data); },
    [](TargetFile& target, int32_t offset, void* buffer, size_t length) {
        return fileReadAt(target.file, offset, buffer, length);
    },
    [](TargetFile& target, int32_t offset, const void* buffer, size_t length) {
        return fileWriteAt(target.file, offset, buffer, length);
    },
    [](TargetFile&) { return true; },
    [](TargetFile&) {},
    [](TargetFile&) { return true; },
    [](TargetFile&) { return FileResult::OK; },
};

namespace {

const TargetOperations& operationsOf(const TargetFile& target) {
    // A build without images knows the one kind at compile time.
    if constexpr (DISK_IMAGES) return *target.operations;
    return PLAIN_FILE;
}

}  // namespace

FileResult seekTarget(TargetFile& target, int32_t offset) { return operationsOf(target).seek(target, offset); }

int32_t readTargetBlock(TargetFile& target, const uint8_t** data) {
    return operationsOf(target).readBlock(target, data);
}

namespace {

constexpr uint32_t SEARCH_END = 0x7FFFFFFFu + SIGNATURE_LENGTH;

}  // namespace

SearchResult findSignature(TargetFile& target) {
    target.recordOffset = NOT_FOUND;
    if (seekTarget(target, 0) != FileResult::OK) return SearchResult::FAILED;
    SignatureSearch search{0, 0};
    for (;;) {
        const uint8_t* data = nullptr;
        int32_t count = readTargetBlock(target, &data);
        if (count < 0) return SearchResult::FAILED;
        if (count == 0) return SearchResult::MISSING;
        // Offsets are 32-bit signed: only a signature that starts below
        // 2 GiB can be named, so the search ends with the last byte of one
        // that starts at 0x7FFFFFFF.
        uint32_t usable = SEARCH_END - search.position;
        if (static_cast<uint32_t>(count) < usable) usable = static_cast<uint32_t>(count);
        int32_t found = searchBlock(search, data, usable);
        if (found != NOT_FOUND) {
            target.recordOffset = found;
            return SearchResult::FOUND;
        }
        if (search.position == SEARCH_END) return SearchResult::MISSING;
    }
}

void scrambleBytes(uint8_t* bytes, size_t length, int32_t residentOffset) {
    uint32_t r = static_cast<uint32_t>(residentOffset);
    for (size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<uint8_t>(bytes[k] ^ static_cast<uint8_t>(r + k) ^ SCRAMBLE_KEY);
}

void scrambleRecord(const TargetFile& target, SettingsRecord& record) {
    scrambleBytes(reinterpret_cast<uint8_t*>(&record), RECORD_SIZE, target.recordOffset - RESIDENT_DISPLACEMENT);
}

FileResult readRecord(TargetFile& target) {
    FileResult result = operationsOf(target).readAt(target, target.recordOffset, target.storedRecord, RECORD_SIZE);
    if (result != FileResult::OK) return result;
    __builtin_memcpy(&target.record, target.storedRecord, RECORD_SIZE);
    scrambleRecord(target, target.record);
    return result;
}

namespace {

// Another program may have cut, replaced, renamed or saved into the file
// while the user made up their mind: the record is written only over the
// place where it was found, in the same file, still the very bytes read.
bool recordStillThere(TargetFile& target) {
    uint8_t stored[RECORD_SIZE];
    const TargetOperations& operations = operationsOf(target);
    if (operations.readAt(target, target.recordOffset, stored, RECORD_SIZE) != FileResult::OK) return false;
    for (size_t i = 0; i < RECORD_SIZE; ++i)
        if (stored[i] != target.storedRecord[i]) return false;
    return fileStillNamed(target.file) && operations.stillTheFile(target);
}

}  // namespace

FileResult writeRecord(TargetFile& target) {
    // The file gets a scrambled copy: the record itself stays plain, saved or
    // not, for the resident copy and for another try.
    SettingsRecord scrambled = target.record;
    scrambleRecord(target, scrambled);
    FileResult result = FileResult::FAILED;
    const TargetOperations& operations = operationsOf(target);
    // Only the check and the write hold the lock: a program that merely has
    // the file open keeps nobody waiting.
    // In an image, also the lock a running emulator holds shared: the save
    // never writes under a guest that has the disk.
    if (fileLock(target.file)) {
        if (operations.lockOuter(target)) {
            holdInterruptions();
            if (recordStillThere(target))
                result = operations.writeAt(target, target.recordOffset, &scrambled, RECORD_SIZE);
            if (result == FileResult::OK) result = operations.stamp(target);
            if (result == FileResult::OK) result = fileSync(target.file);
            releaseInterruptions();
            operations.unlockOuter(target);
        }
        fileUnlock(target.file);
    }
    FileResult closed = fileClose(target.file);
    return result == FileResult::OK ? closed : result;
}

FileResult closeTarget(TargetFile& target) { return fileClose(target.file); }
