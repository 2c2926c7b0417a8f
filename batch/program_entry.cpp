// The entry the DOS startup calls: in DGSET.EXE, the program is DGSET.
#include "../platform/program_entry.h"
#include "dgset_flow.h"

int runProgram(int argc, const char* const* argv) { return runDgset(argc, argv); }
