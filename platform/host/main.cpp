// DGSETUP on a Linux terminal.
#include <langinfo.h>

#include <strings.h>

#include <clocale>
#include <cstring>

#include "../console.h"
#include "../console_text.h"
#include "../exit_status.h"
#include "../program_entry.h"
#include "standard_streams.h"
#include "terminal.h"

int main(int argc, char** argv) {
    if (!standardDescriptorsOpen()) return STATUS_FAILED;
    setlocale(LC_CTYPE, "");
    bool utf8Locale = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // --version, beyond DGSETUP's DOS command line: only as the sole
    // argument, a line of Linux text for a script to read.
    if (argc == 2 && strcasecmp(argv[1], "--version") == 0) {
        consoleStart(utf8Locale, ConsoleText::SCRIPT);
        static const char VERSION[] = "DGSETUP " DGSETUP_VERSION_TEXT "\n";
        if (writeText(Stream::STANDARD_OUTPUT, VERSION, sizeof VERSION - 1)) return STATUS_OK;
        reportNotWritten("version");
        return STATUS_FAILED;
    }
    consoleStart(utf8Locale, ConsoleText::SCREEN);
    terminalStart(utf8Locale);
    int status = runProgram(argc, argv);
    terminalRestore();
    return status;
}
