// DGSETUP from its command line to its exit status.
#pragma once

#include <cstddef>

#include "../storage/target_file.h"

constexpr int STATUS_OK = 0;
constexpr int STATUS_HELP = 1;
constexpr int STATUS_FAILED = 255;

constexpr size_t TARGET_NAME_SIZE = 128;

// The one target of the run.
struct Session {
    char targetName[TARGET_NAME_SIZE];  // upper-cased
    TargetFile target;
};

// argv[0] is the program's own name; argv[1] on are its arguments.
int runProgram(int argc, const char* const* argv);

// Reports a failed file operation on the target and gives the status to end with.
int reportFileFailure(const Session& session, const char* what);

// The help text.
void showUsage();
