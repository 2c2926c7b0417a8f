// DIMGUARD's executable as the target: finding, reading and writing the
// scrambled settings record in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "settings_record.h"

#ifndef DGSETUP_SCRAMBLE_KEY
#error "DGSETUP_SCRAMBLE_KEY (DIMGUARD's 8-bit scramble key) is a build setting"
#endif
constexpr uint8_t SCRAMBLE_KEY = DGSETUP_SCRAMBLE_KEY;
static_assert(DGSETUP_SCRAMBLE_KEY >= 0 && DGSETUP_SCRAMBLE_KEY < 0x100, "the scramble key is 8 bits");

#ifndef DGSETUP_SAMPLED_SEARCH
#error "DGSETUP_SAMPLED_SEARCH (1 where the build has room for the sampled search's tables) is a build setting"
#endif
// Whether the signature search skips ahead by looking at one byte pair in
// 48 where no match is under way (8.6 KiB of tables); without, it goes byte
// by byte.
constexpr bool SAMPLED_SEARCH = DGSETUP_SAMPLED_SEARCH;

#ifndef DGSETUP_DISK_IMAGES
#error "DGSETUP_DISK_IMAGES (1 where a target may lie inside a disk image) is a build setting"
#endif
constexpr bool DISK_IMAGES = DGSETUP_DISK_IMAGES;

// A record at file offset p sits at p - RESIDENT_DISPLACEMENT in DIMGUARD's
// resident image; the scramble runs on that resident offset.
constexpr int32_t RESIDENT_DISPLACEMENT = 174;
constexpr int32_t NOT_FOUND = -1;

struct TargetFile;
struct ImageTarget;

// What the target does, chosen once at open: a plain file's calls, or a
// file's inside a disk image.
struct TargetOperations {
    FileResult (*seek)(TargetFile& target, int32_t offset);
    int32_t (*readBlock)(TargetFile& target, const uint8_t** data);
    FileResult (*readAt)(TargetFile& target, int32_t offset, void* buffer, size_t length);
    FileResult (*writeAt)(TargetFile& target, int32_t offset, const void* buffer, size_t length);
    // The save's steps beyond the file's own lock: the lock emulators
    // respect, the file still the one opened, and DOS's stamp.
    bool (*lockOuter)(TargetFile& target);
    void (*unlockOuter)(TargetFile& target);
    bool (*stillTheFile)(TargetFile& target);
    FileResult (*stamp)(TargetFile& target);
};

// A plain file's: the platform's calls on the file itself.
extern const TargetOperations PLAIN_FILE;
// A file's inside a disk image, reached through its FAT.
extern const TargetOperations FILE_IN_IMAGE;

struct TargetFile {
    FileHandle file;  // a disk image's when the file lies in one
    const TargetOperations* operations = &PLAIN_FILE;
    ImageTarget* image;  // the image's state, for FILE_IN_IMAGE
    int32_t recordOffset;
    SettingsRecord record;
    uint8_t storedRecord[RECORD_SIZE];  // the record's bytes in the file, as read
};

// The signature search over a stream of file bytes, block by block.
struct SignatureSearch {
    uint32_t position;  // file offset of the next byte to come
    uint32_t matched;   // signature characters matched so far
};

// Feeds the next length bytes of the file. Returns the file offset of the
// first complete signature, or NOT_FOUND when none is complete yet.
int32_t searchBlock(SignatureSearch& search, const uint8_t* data, size_t length);

// The target's bytes from offset on, block by block, as the record search
// reads them.
FileResult seekTarget(TargetFile& target, int32_t offset);
int32_t readTargetBlock(TargetFile& target, const uint8_t** data);

enum class SearchResult { FOUND, MISSING, FAILED };

// Reads the file from its start; on FOUND, recordOffset holds the first
// signature's offset, otherwise NOT_FOUND.
SearchResult findSignature(TargetFile& target);

// Reads the record at recordOffset and descrambles it. CUT_SHORT when the file
// ends inside the record.
FileResult readRecord(TargetFile& target);

// The scramble is its own inverse: bytes at resident offset r are stored as
// plain ^ (r mod 256) ^ SCRAMBLE_KEY.
void scrambleBytes(uint8_t* bytes, size_t length, int32_t residentOffset);
// Scrambles (or descrambles) record as it lies at the target's record offset.
void scrambleRecord(const TargetFile& target, SettingsRecord& record);

// The guarded save: under the file's lock, checks that the file still holds
// byte for byte the record that was read (another writer may have saved
// since), then writes the record scrambled over its place, makes it durable
// and closes the file. The record itself stays plain. The file is closed
// whatever happens; the result is the first failure, FAILED when the lock
// or the check fails.
FileResult writeRecord(TargetFile& target);

// Closes without writing.
FileResult closeTarget(TargetFile& target);
