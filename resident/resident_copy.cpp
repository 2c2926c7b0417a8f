#include "resident_copy.h"

#include "../platform/memory.h"

namespace {

// A memory call's result as the search's outcome: memory that is not there
// holds no copy (NONE); memory that failed to answer leaves open whether a
// copy is there (UNREACHABLE); a call that worked is FOUND, and the caller
// goes on to look at what it read.
ResidentSearch outcomeOf(MemoryResult result) {
    if (result == MemoryResult::ABSENT) return ResidentSearch::NONE;
    if (result == MemoryResult::FAILED) return ResidentSearch::UNREACHABLE;
    return ResidentSearch::FOUND;
}

// A segment that starts with the marker holds a resident copy when the
// signature probe follows it.
ResidentSearch probeFollows(uint16_t segment) {
    uint8_t probe[SIGNATURE_PROBE_LENGTH];
    ResidentSearch read = outcomeOf(memoryRead(segment, RESIDENT_MARKER_LENGTH, probe, sizeof probe));
    if (read != ResidentSearch::FOUND) return read;
    return matchesSignature(probe, SIGNATURE_PROBE_LENGTH) ? ResidentSearch::FOUND : ResidentSearch::NONE;
}

}  // namespace

ResidentSearch findResidentCopy(uint16_t* segment) {
    // The platform finds the segments that start with the marker; a
    // candidate without the probe behind it is passed over.
    for (uint32_t from = FIRST_SEGMENT; from <= LAST_SEGMENT;) {
        uint16_t candidate = 0;
        ResidentSearch marker = outcomeOf(memoryFindSegment(static_cast<uint16_t>(from), LAST_SEGMENT, RESIDENT_MARKER,
                                                            RESIDENT_MARKER_LENGTH, &candidate));
        if (marker != ResidentSearch::FOUND) return marker;
        ResidentSearch probe = probeFollows(candidate);
        if (probe == ResidentSearch::FOUND) *segment = candidate;
        if (probe != ResidentSearch::NONE) return probe;
        from = uint32_t{candidate} + 1;
    }
    return ResidentSearch::NONE;
}

ResidentSearch lookForResidentCopy(uint16_t* segment) {
    ResidentSearch memory = outcomeOf(memoryOpen());
    if (memory != ResidentSearch::FOUND) return memory;
    return findResidentCopy(segment);
}

// A DIMGUARD built differently from this file keeps its record elsewhere,
// and 73 bytes of its code would be overwritten.
bool updateResidentCopy(uint16_t segment, TargetFile& target) {
    uint32_t offset = static_cast<uint32_t>(target.recordOffset - RESIDENT_DISPLACEMENT) & 0xFFFF;
    if (offset + RECORD_SIZE > 0x10000) return false;
    uint16_t destination = static_cast<uint16_t>(offset);
    uint8_t present[SIGNATURE_LENGTH];
    if (memoryRead(segment, destination, present, sizeof present) != MemoryResult::OK) return false;
    if (!matchesSignature(present, SIGNATURE_LENGTH)) return false;
    return memoryWrite(segment, destination, &target.record, RECORD_SIZE) == MemoryResult::OK;
}
