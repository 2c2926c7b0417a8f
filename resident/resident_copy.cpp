#include "resident_copy.h"

#include "../platform/memory.h"

namespace {

bool bytesEqual(const uint8_t* a, const char* b, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i)
        if (a[i] != static_cast<uint8_t>(b[i])) return false;
    return true;
}

bool holdsResidentCopy(uint16_t segment) {
    uint8_t marker[RESIDENT_MARKER_LENGTH];
    if (!memoryRead(segment, 0, marker, sizeof marker)) return false;
    if (!bytesEqual(marker, RESIDENT_MARKER, RESIDENT_MARKER_LENGTH)) return false;
    uint8_t probe[SIGNATURE_PROBE_LENGTH];
    if (!memoryRead(segment, RESIDENT_MARKER_LENGTH, probe, sizeof probe)) return false;
    return bytesEqual(probe, SIGNATURE_TEXT, SIGNATURE_PROBE_LENGTH);
}

}  // namespace

int32_t findResidentCopy() {
    for (uint32_t segment = FIRST_SEGMENT; segment <= LAST_SEGMENT; ++segment)
        if (holdsResidentCopy(static_cast<uint16_t>(segment))) return static_cast<int32_t>(segment);
    return NO_RESIDENT_COPY;
}

ResidentSearch lookForResidentCopy(uint16_t* segment) {
    MemoryResult memory = memoryOpen();
    if (memory == MemoryResult::ABSENT) return ResidentSearch::NONE;
    if (memory == MemoryResult::FAILED) return ResidentSearch::UNREACHABLE;
    int32_t found = findResidentCopy();
    if (found == NO_RESIDENT_COPY) return ResidentSearch::NONE;
    *segment = static_cast<uint16_t>(found);
    return ResidentSearch::FOUND;
}

// A DIMGUARD built differently from this file keeps its record elsewhere,
// and 73 bytes of its code would be overwritten.
bool updateResidentCopy(uint16_t segment, TargetFile& target) {
    uint32_t offset = static_cast<uint32_t>(target.recordOffset - RESIDENT_DISPLACEMENT) & 0xFFFF;
    if (offset + RECORD_SIZE > 0x10000) return false;
    uint16_t destination = static_cast<uint16_t>(offset);
    uint8_t present[SIGNATURE_LENGTH];
    if (!memoryRead(segment, destination, present, sizeof present)) return false;
    if (!bytesEqual(present, SIGNATURE_TEXT, SIGNATURE_LENGTH)) return false;
    scrambleRecord(target);  // the save left it scrambled; memory holds it plain
    return memoryWrite(segment, destination, &target.record, RECORD_SIZE);
}
