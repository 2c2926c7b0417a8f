#include "settings_record.h"

#include "../platform/console_text.h"

// The default 4370 ticks show as 4, though setting 4 minutes stores 4368.
uint16_t shownMinutes(const SettingsRecord& record) {
    return static_cast<uint16_t>(record.delayTicks / TICKS_PER_MINUTE);
}

void setDelayMinutes(SettingsRecord& record, uint16_t minutes) {
    // The cap keeps the product within 16 bits: 60 minutes make 65520 ticks, 61 would make 66612
    // and wrap.
    if (minutes > MAX_DELAY_MINUTES) minutes = MAX_DELAY_MINUTES;
    record.delayTicks = static_cast<uint16_t>(minutes * TICKS_PER_MINUTE);
    record.delayTicksCopy = record.delayTicks;
}

char shownLetter(KeystrokeWord key) { return upperCase(static_cast<char>(key & 0xFF)); }

void setPassword(SettingsRecord& record, const uint8_t* codes) {
    // No password is stored as the marker 0xFF, not as an empty field.
    if (codes[0] == 0) {
        record.password[0] = NO_PASSWORD;
        record.password[1] = 0;
        return;
    }
    size_t i = 0;
    for (; i < PASSWORD_MAX_CODES && codes[i] != 0; ++i) record.password[i] = codes[i];
    // i is at most 10, the field's last byte.
    record.password[i] = 0;
}

void restoreDefaults(SettingsRecord& record) {
    record.delayTicksCopy = DEFAULT_DELAY_TICKS;
    record.delayTicks = DEFAULT_DELAY_TICKS;
    record.auxWord = DEFAULT_AUX_WORD;
    record.blankLockKey = DEFAULT_BLANK_LOCK_KEY;
    record.lockKey = DEFAULT_LOCK_KEY;
    record.toggleKey = DEFAULT_TOGGLE_KEY;
    setPassword(record, DEFAULT_PASSWORD);
}

bool matchesSignature(const void* bytes, size_t length) {
    const char* text = static_cast<const char*>(bytes);
    for (size_t i = 0; i < length; ++i)
        if (text[i] != SIGNATURE_TEXT[i]) return false;
    return true;
}
