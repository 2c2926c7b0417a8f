// DGSETUP on a Linux terminal.
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "../exit_status.h"
#include "../program_entry.h"
#include "standard_streams.h"
#include "terminal.h"

int main(int argc, char** argv) {
    if (!standardDescriptorsOpen()) return STATUS_FAILED;
    setlocale(LC_CTYPE, "");
    bool utf8Locale = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    consoleStart(utf8Locale, ConsoleText::SCREEN);
    terminalStart(utf8Locale);
    int status = runProgram(argc, argv);
    terminalRestore();
    return status;
}
