#include "resident_update.h"

#include "../platform/console_text.h"
#include "../platform/exit_status.h"
#include "resident_copy.h"

int updateResident(TargetFile& target, UpdateQuestion ask) {
    uint16_t segment = 0;
    switch (lookForResidentCopy(&segment)) {
        case ResidentSearch::NONE: return STATUS_OK;
        case ResidentSearch::UNREACHABLE:
            reportError("Error! Can not look for DIMGUARD in memory!\n\a");
            return STATUS_FAILED;
        case ResidentSearch::FOUND: break;
    }
    if (ask != nullptr && !ask()) return STATUS_OK;
    if (!updateResidentCopy(segment, target)) {
        reportError("Error! Can not update DIMGUARD in memory, it keeps its old settings!\n\a");
        return STATUS_FAILED;
    }
    return STATUS_OK;
}
