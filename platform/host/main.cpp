// DGSETUP on a Linux terminal.
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "../../dialogue/exit_status.h"
#include "../../dialogue/program_flow.h"
#include "terminal.h"

namespace {

// A standard descriptor that whoever started the program left closed would
// be taken by the first file opened, the target among them: the settings
// screen would be written into it, or keys read from it. So each closed one
// is opened on /dev/null before anything else.
bool standardDescriptorsOpen() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The ones below are open, so this one is the lowest free.
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!standardDescriptorsOpen()) return STATUS_FAILED;
    setlocale(LC_CTYPE, "");
    bool utf8Locale = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    consoleStart(utf8Locale);
    terminalStart(utf8Locale);
    int status = runProgram(argc, argv);
    terminalRestore();
    return status;
}
