// DGSETUP or DGSET on the Windows console: the command line in CP437, as
// the program sees it on DOS, kept as typed for opening files by; then the
// program; its end puts the console's keyboard back.
#include <cwchar>

#include "../console.h"
#include "../console_text.h"
#include "../exit.h"
#include "../exit_status.h"
#include "../program_entry.h"
#include "script_console.h"
#include "wide_name.h"

int wmain(int argc, wchar_t** argv) {
#ifdef DGSET_PROGRAM
    useScriptConsole();  // DGSET answers --version itself, on every platform
#else
    // DGSETUP's --version, beyond its DOS command line: only as the sole argument.
    if (argc == 2 && _wcsicmp(argv[1], L"--version") == 0) {
        static const char VERSION[] = "DGSETUP " DGSETUP_VERSION_TEXT "\n";
        if (writeText(Stream::STANDARD_OUTPUT, VERSION, sizeof VERSION - 1)) exitProgram(STATUS_OK);
        reportNotWritten("version");
        exitProgram(STATUS_FAILED);
    }
#endif
    int count = 0;
    const char* const* arguments = keepArguments(argc, argv, &count);
    exitProgram(runProgram(count, arguments));
}
