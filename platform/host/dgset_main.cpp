// DGSET on Linux: a terminal, a file or a pipe for its output.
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
    consoleStart(strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
    return runProgram(argc, argv);
}
