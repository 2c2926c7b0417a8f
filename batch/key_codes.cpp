#include "key_codes.h"

#include "../platform/console_text.h"

namespace {

// A to Z, then 1 to 9 and 0: US keyboard, main block.
constexpr uint8_t LETTER_SCAN_CODES[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
constexpr uint8_t FIRST_DIGIT_SCAN_CODE = 0x02;  // 1; 0 comes after 9

}  // namespace

uint8_t scanCodeOf(char c) {
    c = upperCase(c);
    if (c >= 'A' && c <= 'Z') return LETTER_SCAN_CODES[c - 'A'];
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(FIRST_DIGIT_SCAN_CODE + (c - '1'));
    if (c == '0') return static_cast<uint8_t>(FIRST_DIGIT_SCAN_CODE + 9);
    return 0;
}

KeystrokeWord capitalLetterWord(char c) {
    c = upperCase(c);
    if (c < 'A' || c > 'Z') return 0;
    return static_cast<KeystrokeWord>(scanCodeOf(c) << 8 | static_cast<uint8_t>(c));
}
