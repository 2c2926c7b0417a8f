#include "main_menu.h"

#include "change_dialogue.h"
#include "../platform/console_text.h"
#include "../platform/letter_keys.h"
#include "key_menu.h"

namespace {

enum MainChoice : uint8_t { QUIT, RESTORE, CHANGE };

// clang-format off
constexpr MenuChoice MAIN_MENU[] = {
    {letterWord('Q'), QUIT},    {letterWord('q'), QUIT},
    {letterWord('R'), RESTORE}, {letterWord('r'), RESTORE},
    {letterWord('C'), CHANGE},  {letterWord('c'), CHANGE},
    {KEY_ESC, QUIT},
};
// clang-format on

}  // namespace

void showSettings(const SettingsRecord& record) {
    printOut("\n\n\n\nDIMGUARD configuration program v1.2\n");
    printOut("Program to modify screen blank/lock Hotkeys and unlock Password.\n");
    printOut("Current settings:\n\n");
    printOut("Screen save delay      --> %2d minute(s)\n\n", shownMinutes(record));
    printOut("Blank and Lock Hotkey  --> Alt LeftShift %c\n", shownLetter(record.blankLockKey));
    printOut("Lock Hotkey            --> Alt LeftShift %c\n", shownLetter(record.lockKey));
    printOut("DIMGUARD OFF/ON Hotkey --> Alt LeftShift %c\n", shownLetter(record.toggleKey));
    printOut("\n C = Change current settings.\n");
    printOut(" R = Restore default settings and save.\n");
    printOut(" Q = Quit.\n");
}

int runMainMenu(Session& session) {
    switch (waitForChoice(MAIN_MENU)) {
        case RESTORE: restoreDefaults(session.target.record); return saveSettings(session);
        case CHANGE: return runChangeDialogue(session);
        default: return quitWithoutSaving(session);
    }
}
