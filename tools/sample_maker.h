// Makes DIMGUARD-like target files: any record, scrambled, at any offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/settings_record.h"

// The default record as a fresh DIMGUARD carries it: signature, defaults,
// zeros behind the password's terminator.
SettingsRecord defaultRecord();

struct SampleLayout {
    std::vector<uint8_t> base;  // the bytes around the record; a stand-in when empty
    int32_t recordOffset = 177;
    bool marker = true;  // "IN=" right before the record
    int64_t size = -1;   // final length; -1 keeps what the layout needs
};

// The whole file: base, marker, and the record scrambled for its offset.
std::vector<uint8_t> makeSample(const SettingsRecord& record, const SampleLayout& layout);

// The tiny DOS program the stand-in starts with: it says what it is and ends.
std::vector<uint8_t> standInProgram();

std::vector<uint8_t> readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
