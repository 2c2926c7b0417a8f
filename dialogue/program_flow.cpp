#include "program_flow.h"

#include "../platform/command_line.h"
#include "../platform/console_text.h"
#include "../platform/exit_status.h"
#include "main_menu.h"
#include "session.h"

namespace {

constexpr char DEFAULT_TARGET_NAME[] = "DIMGUARD.COM";

const char* const USAGE_LINES[] = {
    "\n   DGSETUP ver. 1.2",
    "",
    "DGSETUP.EXE allows you to customize DIMGUARD. The following",
    "can be changed:",
    "",
    "      -  Hotkeys - select which letter keys (A-Z) are used with ",
    "         <Alt><Left-Shift> as hotkeys to instantly blank screen,",
    "          lock keyboard/mouse or disable/reactivate DIMGUARD.",
    "",
    "      -  The password used to unlock keyboard/mouse and restore",
    "         the screen.",
    "",
    "      -  The default delay used if no delay value is included",
    "         on the command line.",
    "",
    "USAGE: * To modify DIMGUARD.COM by default",
    "",
    "       DGSETUP",
    "",
    "       * If you have renamed DIMGUARD.COM, add the new name",
    "         (including .COM) on the command line.",
    "",
    "       DGSETUP  filename",
};

// "--help" in either case, whole: what a Linux user types first.
bool isLongHelp(const char* argument) {
    const char* word = "--HELP";
    size_t i = 0;
    for (; word[i] != 0; ++i)
        if (upperCase(argument[i]) != word[i]) return false;
    return argument[i] == 0;
}

// Only characters the user typed count: a name whose first character the
// platform could not show, and so shows as '?', is a name.
bool isHelpRequest(const char* argument) {
    size_t typed = typedLength(argument);
    if (argument[0] == '?') return typed >= 1;
    if (typed < 2) return false;
    if ((argument[0] == '/' || argument[0] == '-') && argument[1] == '?') return true;
    return typed >= 6 && isLongHelp(argument);
}

}  // namespace

void showUsage() {
    for (const char* line : USAGE_LINES) printOut("%s\n", line);
}

int runProgram(int argc, const char* const* argv) {
    if (argc >= 2 && isHelpRequest(argv[1])) {
        showUsage();
        return STATUS_HELP;
    }

    Session session{};
    const char* name = argc == 2 ? argv[1] : DEFAULT_TARGET_NAME;
    switch (openSession(session, name)) {
        case OpenResult::OPENED: break;
        case OpenResult::NOT_DIMGUARD: return STATUS_OK;
        case OpenResult::FAILED: return STATUS_FAILED;
    }

    showSettings(session.target.record);
    return runMainMenu(session);
}
