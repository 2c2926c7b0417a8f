// The entry every platform's start calls: linked into DGSET, the program is DGSET.
#include "../platform/program_entry.h"
#include "dgset_flow.h"

int runProgram(int argc, const char* const* argv) { return runDgset(argc, argv); }
