#include "resident_update.h"

#include "resident_copy.h"

const char* updateResident(TargetFile& target, UpdateQuestion ask, bool* noMemory) {
    uint16_t segment = 0;
    ResidentSearch search = lookForResidentCopy(&segment);
    if (noMemory != nullptr) *noMemory = search == ResidentSearch::NO_MEMORY;
    switch (search) {
        case ResidentSearch::NONE:
        case ResidentSearch::NO_MEMORY: return nullptr;
        case ResidentSearch::UNREACHABLE: return SEARCH_FAILED_MESSAGE;
        case ResidentSearch::FOUND: break;
    }
    if (ask != nullptr && !ask()) return nullptr;
    return updateResidentCopy(segment, target) ? nullptr : UPDATE_FAILED_MESSAGE;
}
