#include "resident_copy.h"

#include "../dialogue/console_text.h"
#include "../dialogue/key_menu.h"
#include "../dialogue/program_flow.h"
#include "../platform/memory.h"

namespace {

enum OfferChoice : uint8_t { NO, YES };

constexpr MenuChoice OFFER_MENU[] = {
    {0x1559, YES}, {0x1579, YES},  // Y, y
    {0x314E, NO},  {0x316E, NO},   // N, n
    {KEY_ESC, NO},
};

const char* const OFFER_LINES[] = {
    "\n\n  * DIMGUARD is currently loaded in memory. *",
    "Do you want to update it with the current settings?",
    "(If you select No, new settings will not take effect",
    "until the next time DIMGUARD is loaded in memory.)",
    "\n Y = Yes, update",
    " N = No",
};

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

// Copies only over a record: a DIMGUARD built differently from this file
// keeps its record elsewhere, and 73 bytes of its code would be overwritten.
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

}  // namespace

int32_t findResidentCopy() {
    for (uint32_t segment = FIRST_SEGMENT; segment <= LAST_SEGMENT; ++segment)
        if (holdsResidentCopy(static_cast<uint16_t>(segment))) return static_cast<int32_t>(segment);
    return NO_RESIDENT_COPY;
}

int offerResidentUpdate(TargetFile& target) {
    MemoryResult memory = memoryOpen();
    if (memory == MemoryResult::ABSENT) return STATUS_OK;
    if (memory == MemoryResult::FAILED) {
        reportError("Error! Can not look for DIMGUARD in memory!\n\a");
        return STATUS_FAILED;
    }
    int32_t segment = findResidentCopy();
    if (segment == NO_RESIDENT_COPY) return STATUS_OK;

    for (const char* line : OFFER_LINES) printOut("%s\n", line);
    if (waitForChoice(OFFER_MENU) == NO) return STATUS_OK;
    if (!updateResidentCopy(static_cast<uint16_t>(segment), target)) {
        reportError("Error! Can not update DIMGUARD in memory, it keeps its old settings!\n\a");
        return STATUS_FAILED;
    }
    return STATUS_OK;
}
