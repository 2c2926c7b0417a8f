// The program's entry: each platform's start-up calls it with the command
// line, and ends with the status it returns. DGSETUP's dialogue and DGSET
// each define it for their program.
#pragma once

// argv[0] is the program's own name; argv[1] on are its arguments.
int runProgram(int argc, const char* const* argv);

// The second entry, beside the program's, for a front end that offers the
// DIMGUARD.COM files a disk image holds: prints their IMAGE::[N:]PATH
// names, one a line, and returns the status (255 for an image refused,
// with DGSET's two lines of error).
int listImageFiles(const char* imageName);
