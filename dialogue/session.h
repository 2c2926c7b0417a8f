// The one run of DGSETUP: its target, and the two ways a run with an open
// target ends, saved or not.
#pragma once

#include <cstddef>

#include "../storage/target_file.h"
#include "exit_status.h"

constexpr size_t TARGET_NAME_SIZE = 128;

struct Session {
    char targetName[TARGET_NAME_SIZE];  // upper-cased
    TargetFile target;
};

// The end of every save: the record into the file, then the offer to update
// a resident copy. Returns the exit status.
int saveSettings(Session& session);

// The end of every quit: the file closed unchanged. Returns the exit status.
int quitWithoutSaving(Session& session);

// Reports a failed file operation on the target and gives the status to end with.
int reportFileFailure(const Session& session, const char* what);
