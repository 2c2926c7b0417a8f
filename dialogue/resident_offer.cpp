#include "resident_offer.h"

#include "../resident/resident_copy.h"
#include "console_text.h"
#include "exit_status.h"
#include "key_menu.h"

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

}  // namespace

int offerResidentUpdate(TargetFile& target) {
    uint16_t segment = 0;
    switch (lookForResidentCopy(&segment)) {
        case ResidentSearch::NONE: return STATUS_OK;
        case ResidentSearch::UNREACHABLE:
            reportError("Error! Can not look for DIMGUARD in memory!\n\a");
            return STATUS_FAILED;
        case ResidentSearch::FOUND: break;
    }

    for (const char* line : OFFER_LINES) printOut("%s\n", line);
    if (waitForChoice(OFFER_MENU) == NO) return STATUS_OK;
    if (!updateResidentCopy(segment, target)) {
        reportError("Error! Can not update DIMGUARD in memory, it keeps its old settings!\n\a");
        return STATUS_FAILED;
    }
    return STATUS_OK;
}
