// DGSETUP or DGSET on the Windows console: the command line in CP437, as
// the program sees it on DOS, kept as typed for opening files by; then the
// program; its end puts the console's keyboard back.
#include "../exit.h"
#include "../program_entry.h"
#include "wide_name.h"

int wmain(int argc, wchar_t** argv) {
    int count = 0;
    const char* const* arguments = keepArguments(argc, argv, &count);
    exitProgram(runProgram(count, arguments));
}
