/*
 * Runs search, question and copy in that order: memory is written only when a copy was found and
 * the question, if given, got a yes.
 */
#include "resident_update.h"

#include "resident_copy.h"

const char* updateResident(TargetFile& target, UpdateQuestion ask) {
    uint16_t segment = 0;
    switch (lookForResidentCopy(&segment)) {
        case ResidentSearch::NONE: return nullptr;
        case ResidentSearch::UNREACHABLE: return SEARCH_FAILED_MESSAGE;
        case ResidentSearch::FOUND: break;
    }
    if (ask != nullptr && !ask()) return nullptr;
    return updateResidentCopy(segment, target) ? nullptr : UPDATE_FAILED_MESSAGE;
}
