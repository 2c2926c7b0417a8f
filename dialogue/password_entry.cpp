#include "password_entry.h"

#include "../platform/console_text.h"
#include "key_menu.h"

bool acceptsPasswordKey(KeystrokeWord key) {
    // Scan code 0 (a character typed as Alt plus keypad digits) would end the
    // stored string at that point: it would cut the password short, and as
    // the first character it would leave no password at all.
    if ((key >> 8) == 0) return false;
    char c = upperCase(static_cast<char>(key & 0xFF));
    return c == ' ' || c == '\b' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

PasswordEntry readPassword() {
    PasswordEntry entry{};
    for (;;) {
        KeystrokeWord key = readKey(KeyKind::LINE);
        if (key == KEY_ENTER) break;
        if (key == KEY_BACKSPACE) {
            if (entry.count > 0) {
                --entry.count;
                printOut("\b \b");
            }
            continue;
        }
        if (entry.count < PASSWORD_MAX_CODES && acceptsPasswordKey(key)) {
            entry.codes[entry.count++] = static_cast<uint8_t>(key >> 8);
            printOut("*");
        }
    }
    entry.codes[entry.count] = 0;
    return entry;
}
