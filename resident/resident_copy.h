// A resident DIMGUARD in memory, and the copy of the new record into it.
#pragma once

#include <cstdint>

#include "../storage/target_file.h"

constexpr char RESIDENT_MARKER[] = "IN=";
constexpr uint16_t RESIDENT_MARKER_LENGTH = 3;
constexpr uint16_t FIRST_SEGMENT = 1;
constexpr uint16_t LAST_SEGMENT = 0xFFFE;
constexpr int32_t NO_RESIDENT_COPY = -1;

// The lowest segment that starts with the marker and the signature probe,
// or NO_RESIDENT_COPY.
int32_t findResidentCopy();

// After a save: offers to update a resident copy and does it on Y. Expects
// the record scrambled, as the save leaves it. Returns the exit status.
int offerResidentUpdate(TargetFile& target);
