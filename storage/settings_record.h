// The 73-byte settings record that DGSETUP and DIMGUARD share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/keyboard.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record's words are little-endian");

constexpr size_t RECORD_SIZE = 73;
constexpr size_t SIGNATURE_FIELD_SIZE = 50;
constexpr size_t SIGNATURE_LENGTH = 49;
constexpr size_t SIGNATURE_PROBE_LENGTH = 14;
constexpr size_t PASSWORD_FIELD_SIZE = 11;
constexpr size_t PASSWORD_MAX_CODES = 10;
constexpr uint16_t TICKS_PER_MINUTE = 1092;
constexpr uint16_t MAX_DELAY_MINUTES = 60;
constexpr uint8_t NO_PASSWORD = 0xFF;

// The text every record begins with; also what finds the resident copy.
inline constexpr char SIGNATURE_TEXT[] = "DIMGUARD v1.2 screen blanking and locking utility";
static_assert(sizeof(SIGNATURE_TEXT) == SIGNATURE_LENGTH + 1);

struct SettingsRecord {
    char signature[SIGNATURE_FIELD_SIZE];
    uint16_t delayTicksCopy;
    uint16_t delayTicks;
    uint16_t auxWord;
    KeystrokeWord blankLockKey;
    KeystrokeWord lockKey;
    KeystrokeWord toggleKey;
    uint8_t password[PASSWORD_FIELD_SIZE];  // scan codes, zero-terminated
} __attribute__((packed));

static_assert(sizeof(SettingsRecord) == RECORD_SIZE);

// The hotkeys in the order both programs take them: blank and lock, lock,
// DIMGUARD off/on.
constexpr size_t HOTKEY_COUNT = 3;
inline constexpr KeystrokeWord SettingsRecord::*HOTKEY_FIELDS[HOTKEY_COUNT] = {
    &SettingsRecord::blankLockKey,
    &SettingsRecord::lockKey,
    &SettingsRecord::toggleKey,
};

constexpr uint16_t DEFAULT_DELAY_TICKS = 4370;
constexpr uint16_t DEFAULT_AUX_WORD = 10;
constexpr KeystrokeWord DEFAULT_BLANK_LOCK_KEY = 0x2C5A;  // Z
constexpr KeystrokeWord DEFAULT_LOCK_KEY = 0x264C;        // L
constexpr KeystrokeWord DEFAULT_TOGGLE_KEY = 0x2044;      // D

#ifndef DGSETUP_DEFAULT_PASSWORD
#error "DGSETUP_DEFAULT_PASSWORD (the default password's scan code) is a build setting"
#endif
constexpr uint8_t DEFAULT_PASSWORD[2] = {DGSETUP_DEFAULT_PASSWORD, 0};
static_assert(DGSETUP_DEFAULT_PASSWORD > 0 && DGSETUP_DEFAULT_PASSWORD < 0x100,
              "the default password is one scan code");

// Whole minutes, the remainder dropped.
uint16_t shownMinutes(const SettingsRecord& record);

// Sets both delay words from 0 to MAX_DELAY_MINUTES minutes.
void setDelayMinutes(SettingsRecord& record, uint16_t minutes);

// The letter a hotkey is shown as: its character code, a to z upper-cased.
char shownLetter(KeystrokeWord key);

// codes: zero-terminated scan codes, at most PASSWORD_MAX_CODES. Empty means
// no password. Bytes behind the new terminator keep their old content.
void setPassword(SettingsRecord& record, const uint8_t* codes);

// Every field but the signature back to the defaults.
void restoreDefaults(SettingsRecord& record);

// Compares the start of bytes with the signature text; length at most
// SIGNATURE_LENGTH.
bool matchesSignature(const void* bytes, size_t length);
