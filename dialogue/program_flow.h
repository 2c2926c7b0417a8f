// DGSETUP from its command line to its exit status.
#pragma once

// argv[0] is the program's own name; argv[1] on are its arguments.
int runProgram(int argc, const char* const* argv);

// The help text.
void showUsage();
