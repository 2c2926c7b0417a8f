// DGSET: DIMGUARD's settings from a command line, for batch files and
// scripts; from the command line to the exit status.
#pragma once

// argv[0] is the program's own name; argv[1] on are its arguments.
int runDgset(int argc, const char* const* argv);
