/*
 * Reads keystrokes until one equals a table entry; the first matching entry wins.
 */
#include "key_menu.h"

uint8_t waitForChoice(const MenuChoice* choices, size_t count) {
    for (;;) {
        KeystrokeWord key = readKey();
        for (size_t i = 0; i < count; ++i)
            if (choices[i].key == key) return choices[i].action;
    }
}
