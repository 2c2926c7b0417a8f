// DGSETUP from its command line to its exit status.
#pragma once

#include "../platform/program_entry.h"  // runProgram: DGSETUP from its command line to its status

// The help text; whether it went out whole.
bool showUsage();
