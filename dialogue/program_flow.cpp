#include "program_flow.h"

#include "console_text.h"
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

bool isHelpRequest(const char* argument) {
    if (argument[0] == '?' || isLongHelp(argument)) return true;
    return (argument[0] == '/' || argument[0] == '-') && argument[1] == '?';
}

size_t textLength(const char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void reportOpenFailure(const char* name) {
    reportError("Error! Can not find or error opening %s!\n\a", name);
}

// A name too long for targetName is refused whole: a cut name would open
// another file. It is still shown as typed, upper-cased.
int refuseLongName(const char* name) {
    char shown[TARGET_NAME_SIZE * 2];
    size_t n = 0;
    for (; n < sizeof shown - 4 && name[n] != 0; ++n) shown[n] = upperCase(name[n]);
    if (name[n] != 0) {
        shown[n++] = '.';
        shown[n++] = '.';
        shown[n++] = '.';
    }
    shown[n] = 0;
    reportOpenFailure(shown);
    return STATUS_FAILED;
}

// Quits when the file holds no whole record; only a read that failed is an error.
int notDimguard(Session& session, bool readFailed) {
    if (readFailed) {
        closeTarget(session.target);
        return reportFileFailure(session, "read");
    }
    reportError("Oops! File to modify is not DIMGUARD!\n\a");
    if (closeTarget(session.target) != FileResult::OK) return reportFileFailure(session, "close");
    return STATUS_OK;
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
    const char* name = DEFAULT_TARGET_NAME;
    if (argc == 2) name = argv[1];
    if (textLength(name) >= TARGET_NAME_SIZE) return refuseLongName(name);
    for (size_t i = 0; (session.targetName[i] = upperCase(name[i])) != 0; ++i) {
    }

    // The name as typed: a case-blind file system matches it either way,
    // and a case-keeping one finds the file as it is spelt.
    if (!fileOpen(name, &session.target.file)) {
        reportOpenFailure(session.targetName);
        return STATUS_FAILED;
    }

    SearchResult found = findSignature(session.target);
    if (found != SearchResult::FOUND) return notDimguard(session, found == SearchResult::FAILED);
    FileResult read = readRecord(session.target);
    if (read != FileResult::OK) return notDimguard(session, read == FileResult::FAILED);

    showSettings(session.target.record);
    return runMainMenu(session);
}
