// The Windows console's keys as the PC BIOS keyboard service reports them.
// Plain data in, words out: no system headers, so the rules can be read and
// tested apart from the console.
#pragma once

#include <cstdint>

#include "../keyboard.h"

// The parts of a console key event (KEY_EVENT_RECORD) the word depends on.
struct ConsoleKey {
    bool down;
    uint16_t virtualKey;
    uint16_t scanCode;
    char16_t character;     // 0 for none
    uint32_t controlState;  // dwControlKeyState
};

// dwControlKeyState's bits, as Windows defines them.
constexpr uint32_t STATE_RIGHT_ALT = 0x0001;
constexpr uint32_t STATE_LEFT_ALT = 0x0002;
constexpr uint32_t STATE_RIGHT_CTRL = 0x0004;
constexpr uint32_t STATE_LEFT_CTRL = 0x0008;
constexpr uint32_t STATE_SHIFT = 0x0010;
constexpr uint32_t STATE_ENHANCED_KEY = 0x0100;

// The word int 16h function 00h gives for the key, or NO_WORD when it gives
// none (key-ups, lone modifiers, keys the BIOS has no word for). A
// character typed with the keypad and Alt arrives on Alt's release, and is
// the BIOS's word with scan code 0.
KeystrokeWord consoleKeyWord(const ConsoleKey& key);
