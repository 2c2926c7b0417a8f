#include "program_flow.h"

#include "../platform/command_line.h"
#include "../platform/console_text.h"
#include "../platform/exit_status.h"
#include "main_menu.h"
#include "session.h"

namespace {

constexpr char DEFAULT_TARGET_NAME[] = "DIMGUARD.COM";

// One text, so that the help costs no table of lines.
constexpr char USAGE_TEXT[] =
    "\n   DGSETUP ver. 1.2\n"
    "\n"
    "DGSETUP.EXE allows you to customize DIMGUARD. The following\n"
    "can be changed:\n"
    "\n"
    "      -  Hotkeys - select which letter keys (A-Z) are used with \n"
    "         <Alt><Left-Shift> as hotkeys to instantly blank screen,\n"
    "          lock keyboard/mouse or disable/reactivate DIMGUARD.\n"
    "\n"
    "      -  The password used to unlock keyboard/mouse and restore\n"
    "         the screen.\n"
    "\n"
    "      -  The default delay used if no delay value is included\n"
    "         on the command line.\n"
    "\n"
    "USAGE: * To modify DIMGUARD.COM by default\n"
    "\n"
    "       DGSETUP\n"
    "\n"
    "       * If you have renamed DIMGUARD.COM, add the new name\n"
    "         (including .COM) on the command line.\n"
    "\n"
    "       DGSETUP  filename\n";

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

bool showUsage() { return writeLines(Stream::STANDARD_OUTPUT, USAGE_TEXT, sizeof USAGE_TEXT - 1); }

int runProgram(int argc, const char* const* argv) {
    if (argc >= 2 && isHelpRequest(argv[1])) {
        if (showUsage()) return STATUS_HELP;
        reportNotWritten("help text");
        return STATUS_FAILED;
    }
    // "dgsetup *.COM" would open a file the user never named, and R saves
    // without asking.
    if (ONE_NAME_ONLY && argc > 2) {
        reportError("Error! Give one file name, or none for DIMGUARD.COM!\n\a");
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
