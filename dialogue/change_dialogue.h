// The walk through every setting, then save or quit.
#pragma once

#include "session.h"

// What a typed delay line means.
struct DelayEntry {
    bool given;   // a number was typed
    int minutes;  // its value when given
};

// Blanks skipped, an optional sign and the digits after it; the rest ignored.
DelayEntry parseDelay(const char* line);

// Returns the exit status.
int runChangeDialogue(Session& session);
