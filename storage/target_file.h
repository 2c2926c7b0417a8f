// DIMGUARD's executable as the target: finding, reading and writing the
// scrambled settings record in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "record_search.h"
#include "settings_record.h"

#ifndef DGSETUP_DISK_IMAGES
#error "DGSETUP_DISK_IMAGES (1 where a target may lie inside a disk image) is a build setting"
#endif
constexpr bool DISK_IMAGES = DGSETUP_DISK_IMAGES;

struct TargetFile {
    FileHandle file;  // a disk image's when inImage
    bool inImage;     // a file inside it, reached through its FAT
    int32_t recordOffset;
    SettingsRecord record;
    uint8_t storedRecord[RECORD_SIZE];  // the record's bytes in the file, as read
};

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
