// A resident DIMGUARD in memory, and the copy of the new record into it.
#pragma once

#include <cstdint>

#include "../storage/target_file.h"

constexpr char RESIDENT_MARKER[] = "IN=";
constexpr uint16_t RESIDENT_MARKER_LENGTH = 3;
constexpr uint16_t FIRST_SEGMENT = 1;
constexpr uint16_t LAST_SEGMENT = 0xFFFE;

enum class ResidentSearch {
    FOUND,
    NONE,         // no copy, or no real-mode memory to look in
    UNREACHABLE,  // memory should be there but could not be reached
};

// Makes memory reachable and looks for the resident copy; on FOUND,
// *segment is where it starts.
ResidentSearch lookForResidentCopy(uint16_t* segment);

// Looks for the lowest segment that starts with the marker and the
// signature probe; on FOUND, *segment is that segment. Memory must have
// been made reachable.
ResidentSearch findResidentCopy(uint16_t* segment);

// Copies the record, plain as memory holds it, into the resident copy at
// segment. Copies only over a record where this file
// says it lies; false when it does not, or when memory refused the copy.
bool updateResidentCopy(uint16_t segment, TargetFile& target);
