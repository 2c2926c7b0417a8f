// DGSET on Linux: a terminal, a file or a pipe for its output.
#include <langinfo.h>
#include <signal.h>

#include <clocale>
#include <cstring>

#include "../exit_status.h"
#include "../program_entry.h"
#include "standard_streams.h"
#include "terminal.h"

int main(int argc, char** argv) {
    if (!standardDescriptorsOpen()) return STATUS_FAILED;
    // A reader gone from a pipe is a listing not written, said so and
    // ended with 255, not a death by signal a script may not look at.
    signal(SIGPIPE, SIG_IGN);
    setlocale(LC_CTYPE, "");
    consoleStart(strcmp(nl_langinfo(CODESET), "UTF-8") == 0, ConsoleText::SCRIPT);
    return runProgram(argc, argv);
}
