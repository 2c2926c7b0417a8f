// Menus answered by one keystroke, matched whole against a table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/keyboard.h"

constexpr KeystrokeWord KEY_ESC = 0x011B;
constexpr KeystrokeWord KEY_ENTER = 0x1C0D;
constexpr KeystrokeWord KEY_BACKSPACE = 0x0E08;

struct MenuChoice {
    KeystrokeWord key;
    uint8_t action;  // what the caller does; its own enum's value
};

// Waits until a keystroke in the table comes and returns its action; every
// other key is ignored without a word.
uint8_t waitForChoice(const MenuChoice* choices, size_t count);

template <size_t N>
uint8_t waitForChoice(const MenuChoice (&choices)[N]) {
    return waitForChoice(choices, N);
}
