// The one target of a run: opened by the name the command line gives, read,
// and closed again, saved or not; every failure on the way reported.
#pragma once

#include <cstddef>

#include "target_file.h"

// The longest name, its zero included: what the platform's system takes
// (the build says), 128 on DOS, whose command line holds 127 characters.
constexpr size_t TARGET_NAME_SIZE = DGSETUP_NAME_SIZE;

struct Session {
    char targetName[TARGET_NAME_SIZE];  // as messages show it (NAMES_AS_TYPED)
    TargetFile target;
    const char* refusal;  // why a disk image was refused, or nullptr
};

enum class OpenResult {
    OPENED,        // the plain record is in the buffer, the file open
    NOT_DIMGUARD,  // no whole record in the file; said so, file closed
    FAILED,        // reported, nothing open
};

// How DGSET opens its target: only for reading when it merely lists, and
// saying why an open failed.
struct OpenRequest {
    FileAccess access;
    // By OpenFailure, a text put right after the message ("" for none, else
    // beginning with a blank).
    const char* const* reasons;
};

// Opens the file named for update, finds and reads its record; a failed
// open is reported as failed, no more (DGSETUP).
OpenResult openSession(Session& session, const char* name);
// The same, the file opened and a failed open told as request says. Apart,
// so that DGSETUP goes without the reasons (DOS's room is small).
OpenResult openSession(Session& session, const char* name, const OpenRequest& request);

// Writes the record (the guarded save) and closes. Returns the exit status.
int saveSession(Session& session);

// Closes the file unchanged. Returns the exit status.
int closeSession(Session& session);

// Reports a failed operation ("read", "write", "close") on the target and
// gives the status to end with.
int reportFileFailure(const Session& session, const char* what);
