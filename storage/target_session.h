// The one target of a run: opened by the name the command line gives, read,
// and closed again, saved or not; every failure on the way reported.
#pragma once

#include <cstddef>

#include "target_file.h"

constexpr size_t TARGET_NAME_SIZE = 128;

struct Session {
    char targetName[TARGET_NAME_SIZE];  // upper-cased, as messages show it
    TargetFile target;
};

enum class OpenResult {
    OPENED,        // the plain record is in the buffer, the file open
    NOT_DIMGUARD,  // no whole record in the file; said so, file closed
    FAILED,        // reported, nothing open
};

// Opens the file named, finds and reads its record.
OpenResult openSession(Session& session, const char* name);

// Writes the record (the guarded save) and closes. Returns the exit status.
int saveSession(Session& session);

// Closes the file unchanged. Returns the exit status.
int closeSession(Session& session);

// Reports a failed operation ("read", "write", "close") on the target and
// gives the status to end with.
int reportFileFailure(const Session& session, const char* what);
