// The US PC keyboard's letter keys, as every table of keys names them: a
// letter's scan code and the word its key gives.
#pragma once

#include <cstdint>

#include "keyboard.h"

// A to Z: the main block's scan codes.
constexpr uint8_t LETTER_SCAN_CODES[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The scan code of the key that types letter, in either case.
constexpr uint8_t letterScanCode(char letter) { return LETTER_SCAN_CODES[(letter | 0x20) - 'a']; }

// The word the key gives typing letter as written: its scan code high, the
// character low ('Q' with Shift or Caps Lock, 'q' without).
constexpr KeystrokeWord letterWord(char letter) {
    return static_cast<KeystrokeWord>(letterScanCode(letter) << 8 | static_cast<uint8_t>(letter));
}
