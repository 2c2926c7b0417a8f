// DGSETUP or DGSET on the Windows console: the command line in CP437, as
// the program sees it on DOS, then the program; its end puts the console's
// keyboard back.
#include "../exit.h"
#include "../program_entry.h"
#include "wide_name.h"

namespace {

// The longest command line Windows passes, one byte a character.
constexpr size_t ARGUMENT_ROOM = 32768;
char argumentBytes[ARGUMENT_ROOM + 1];
const char* arguments[ARGUMENT_ROOM / 2 + 1];

}  // namespace

int wmain(int argc, wchar_t** argv) {
    size_t used = 0;
    int count = 0;
    for (; count < argc && count < static_cast<int>(ARGUMENT_ROOM / 2) && used < ARGUMENT_ROOM; ++count) {
        arguments[count] = argumentBytes + used;
        used += cp437Argument(argv[count], argumentBytes + used, ARGUMENT_ROOM - used);
    }
    arguments[count] = nullptr;
    exitProgram(runProgram(count, arguments));
}
