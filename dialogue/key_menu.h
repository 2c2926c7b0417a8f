// Menus answered by one keystroke, matched whole against a table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/keyboard.h"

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
