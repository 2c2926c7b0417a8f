// A DGSET command line: the file, the options and the settings to make,
// checked whole before anything is opened or written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../storage/settings_record.h"

enum class LineResult {
    READY,    // file named, every word understood
    HELP,     // a help request, or no word at all
    VERSION,  // a version request
    REFUSED,  // a word not understood; said so on the error stream
};

struct SettingLine {
    const char* fileName;
    bool toResident;  // /R: a save goes into a resident copy too
    bool defaults;
    bool delayGiven;
    uint16_t delayMinutes;
    bool hotkeyGiven[HOTKEY_COUNT];
    KeystrokeWord hotkeys[HOTKEY_COUNT];
    bool passwordGiven;
    uint8_t password[PASSWORD_MAX_CODES + 1];  // scan codes, zero-terminated
};

// The keys that name the hotkeys, in the order of HOTKEY_FIELDS and of
// SettingLine's.
inline constexpr const char* HOTKEY_KEYS[HOTKEY_COUNT] = {"blank", "lock", "toggle"};

// Reads argv[1] on. The first word that is no option names the file; every
// later one is a setting. Options may stand anywhere; "--" ends them, so a
// word after it is the file or a setting even when it starts with "-".
LineResult readSettingLine(int argc, const char* const* argv, SettingLine& line);

// Whether the line changes anything, so that the file is saved.
bool changesSettings(const SettingLine& line);

// Makes the line's settings in record: the defaults first, then the rest.
void applySettings(const SettingLine& line, SettingsRecord& record);
