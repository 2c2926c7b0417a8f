// The unlock password, typed keystroke by keystroke and kept as scan codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../storage/settings_record.h"

struct PasswordEntry {
    uint8_t codes[PASSWORD_MAX_CODES + 1];  // zero-terminated
    size_t count;
};

// Whether a keystroke can be a password character; Backspace and Enter are
// handled before this is asked.
bool acceptsPasswordKey(KeystrokeWord key);

// Reads until Enter, echoing one "*" per character taken. Returns the entry.
PasswordEntry readPassword();
