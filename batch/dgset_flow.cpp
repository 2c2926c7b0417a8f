#include "dgset_flow.h"

#include "../platform/console_text.h"
#include "../platform/exit_status.h"
#include "../platform/file.h"
#include "../platform/memory.h"
#include "../resident/resident_update.h"
#include "../storage/image_target.h"
#include "../storage/target_session.h"
#include "setting_line.h"

namespace {

constexpr int STATUS_BAD_LINE = STATUS_HELP;

// One text, so that the help costs no table of lines.
constexpr char USAGE_TEXT[] =
    "DGSET ver. 1.2 - DIMGUARD's settings from a batch file or a script\n"
    "\n"
    "DGSET filename                 shows the settings, one key=value a line\n"
    "DGSET [/R] filename setting... changes them and saves them into the file\n"
    "DGSET /? or --version          this help, or the version\n"
    "\n"
    "  delay=M         minutes without activity before the screen blanks, 0-60\n"
    "  blank=X         hotkey (with Alt LeftShift) to blank and lock, a letter A-Z\n"
    "  lock=X          hotkey to lock keyboard and mouse, a letter A-Z\n"
    "  toggle=X        hotkey to switch DIMGUARD off and on, a letter A-Z\n"
    "                  (or word:HHHH for any keystroke word, in hex)\n"
    "  password=CODE   0 to 10 characters 0-9 and A-Z; password= for none\n"
    "  defaults        the default settings, then the others on the line\n"
    "  /R              after the save, update a DIMGUARD loaded in memory too\n"
    "\n"
    "Keys and letters in either case, each setting once. The whole line is\n"
    "checked before anything is written. Shown: delay ticks blank lock toggle\n"
    "blank_word lock_word toggle_word, and password=set or none, never itself.\n"
    "Options anywhere; -- ends them, for a file whose name starts with -.\n"
    "\n"
    "Exit status: 0 done or this help, 1 a bad command line or none, 255 the\n"
    "file or memory failed, or the file is not DIMGUARD (nothing was written).\n";

// Why an open failed, after the message: by OpenFailure.
const char* const OPEN_FAILURES[] = {
    "",
    " No such file.",
    " Permission denied.",
    " It is a folder.",
    " The name is too long.",
    " The file is read-only: its settings can be shown, not changed.",
    " It is no file on a disk.",
    " A \\\\.\\, \\\\?\\ or \\??\\ name is never taken.",
    "",
};
static_assert(sizeof OPEN_FAILURES / sizeof OPEN_FAILURES[0] == static_cast<size_t>(OpenFailure::OTHER) + 1);

bool passwordSet(const SettingsRecord& record) {
    // A field that starts with its terminator holds no code to type: that is
    // no password, as the none marker is.
    return record.password[0] != NO_PASSWORD && record.password[0] != 0;
}

// Whether every line went out: a script must never read a listing cut
// short by a full disk or a closed pipe as the settings.
bool showSettings(const SettingsRecord& record) {
    bool whole = printOut("delay=%d\n", shownMinutes(record));
    whole = whole && printOut("ticks=%d\n", record.delayTicks);
    for (size_t i = 0; i < HOTKEY_COUNT; ++i)
        whole = whole && printOut("%s=%c\n", HOTKEY_KEYS[i], shownLetter(record.*HOTKEY_FIELDS[i]));
    for (size_t i = 0; i < HOTKEY_COUNT; ++i)
        whole = whole && printOut("%s_word=%04X\n", HOTKEY_KEYS[i], static_cast<unsigned>(record.*HOTKEY_FIELDS[i]));
    return whole && printOut("password=%s\n", passwordSet(record) ? "set" : "none");
}

// Only before an image's "::": what follows is a path, never a setting.
bool holdsEquals(const char* text) {
    const char* end = nullptr;
    if constexpr (DISK_IMAGES) end = imageSeparatorOf(text);
    for (; *text != 0 && text != end; ++text)
        if (*text == '=') return true;
    return false;
}

// A word with "=" in the file's place that opens no file is a setting
// whose file was forgotten, perhaps a password: it is never shown.
bool forgottenFileName(const char* name) {
    if (!holdsEquals(name)) return false;
    FileHandle file;
    if (!fileOpenFor(FileAccess::READ, name, &file)) return true;
    fileClose(file);
    return false;
}

}  // namespace

int runDgset(int argc, const char* const* argv) {
    SettingLine line;
    switch (readSettingLine(argc, argv, line)) {
        case LineResult::READY: break;
        case LineResult::HELP:
            writeText(Stream::STANDARD_OUTPUT, USAGE_TEXT, sizeof USAGE_TEXT - 1);
            // Asked for, help is a success; shown for want of any word, it is not.
            return argc < 2 ? STATUS_HELP : STATUS_OK;
        case LineResult::VERSION: return printOut("DGSET %s\n", DGSETUP_VERSION_TEXT) ? STATUS_OK : STATUS_FAILED;
        case LineResult::REFUSED: return STATUS_BAD_LINE;
    }

    if (forgottenFileName(line.fileName)) {
        reportError("Error! No file named!\n\a");
        return STATUS_BAD_LINE;
    }

    Session session{};
    // Only a change needs the file open for writing: a read-only file lists.
    OpenRequest request{changesSettings(line) ? FileAccess::UPDATE : FileAccess::READ, OPEN_FAILURES};
    // Not DIMGUARD: nothing was done, and a script must not take it for done.
    if (openSession(session, line.fileName, request) != OpenResult::OPENED) {
        // A script's user learns what is wrong with the image, too.
        if constexpr (DISK_IMAGES)
            if (session.refusal != nullptr) reportError("%s\n", session.refusal);
        return STATUS_FAILED;
    }

    if (!changesSettings(line)) {
        // The settings are listed only after the file has closed without an
        // error, so that a listing on the output always means the run worked.
        int status = closeSession(session);
        if (status != STATUS_OK || showSettings(session.target.record)) return status;
        reportError("Error! Can not write the settings listing!\n\a");
        return STATUS_FAILED;
    }
    applySettings(line, session.target.record);
    int status = saveSession(session);
    if (status != STATUS_OK || !line.toResident) return status;
    // /R asked for a copy in memory: a script must hear that there is no
    // memory to make one in (on DOS there always is).
    if (memoryOpen() == MemoryResult::ABSENT) {
        reportError("No memory image named (DGSETUP_MEMORY), so no DIMGUARD in memory was updated.\n");
        return STATUS_OK;
    }
    const char* failure = updateResident(session.target, nullptr);  // no question asked
    if (failure == nullptr) return STATUS_OK;
    reportError("%s", failure);
    return STATUS_FAILED;
}
