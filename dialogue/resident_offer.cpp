#include "resident_offer.h"

#include "../platform/console_text.h"
#include "../platform/letter_keys.h"
#include "../platform/exit_status.h"
#include "../resident/resident_update.h"
#include "key_menu.h"

namespace {

enum OfferChoice : uint8_t { NO, YES };

// clang-format off
constexpr MenuChoice OFFER_MENU[] = {
    {letterWord('Y'), YES}, {letterWord('y'), YES},
    {letterWord('N'), NO},  {letterWord('n'), NO},
    {KEY_ESC, NO},
};
// clang-format on

const char* const OFFER_LINES[] = {
    "\n\n  * DIMGUARD is currently loaded in memory. *",
    "Do you want to update it with the current settings?",
    "(If you select No, new settings will not take effect",
    "until the next time DIMGUARD is loaded in memory.)",
    "\n Y = Yes, update",
    " N = No",
};

bool askToUpdate() {
    for (const char* line : OFFER_LINES) printOut("%s\n", line);
    return waitForChoice(OFFER_MENU) == YES;
}

}  // namespace

int offerResidentUpdate(TargetFile& target) {
    const char* failure = updateResident(target, askToUpdate);
    if (failure == nullptr) return STATUS_OK;
    // The text goes in as an argument, since a percent sign in a format would be read as a
    // conversion.
    reportError("%s", failure);
    return STATUS_FAILED;
}
