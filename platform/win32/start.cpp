// DGSETUP or DGSET on the Windows console: the command line in CP437, as
// the program sees it on DOS, then the program; its end puts the console's
// keyboard back.
#include <cwchar>

#include "../console.h"
#include "../exit.h"
#include "../exit_status.h"
#include "../program_entry.h"
#include "script_console.h"
#include "wide_name.h"

namespace {

// The longest command line Windows passes, one byte a character.
constexpr size_t ARGUMENT_ROOM = 32768;
char argumentBytes[ARGUMENT_ROOM + 1];
const char* arguments[ARGUMENT_ROOM / 2 + 1];

}  // namespace

int wmain(int argc, wchar_t** argv) {
#ifdef DGSET_PROGRAM
    useScriptConsole();  // DGSET answers --version itself, on every platform
#else
    // DGSETUP's --version, beyond its DOS command line: only as the sole argument.
    if (argc == 2 && _wcsicmp(argv[1], L"--version") == 0) {
        static const char VERSION[] = "DGSETUP " DGSETUP_VERSION_TEXT "\n";
        exitProgram(writeText(Stream::OUTPUT, VERSION, sizeof VERSION - 1) ? STATUS_OK : STATUS_FAILED);
    }
#endif
    size_t used = 0;
    int count = 0;
    for (; count < argc && count < static_cast<int>(ARGUMENT_ROOM / 2) && used < ARGUMENT_ROOM; ++count) {
        arguments[count] = argumentBytes + used;
        used += cp437Argument(argv[count], argumentBytes + used, ARGUMENT_ROOM - used);
    }
    arguments[count] = nullptr;
    exitProgram(runProgram(count, arguments));
}
