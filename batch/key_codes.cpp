/*
 * Turns typed characters into scan codes or keystroke words by arithmetic and the platform's
 * letter helpers, with 0 as the answer for no match.
 */
#include "key_codes.h"

#include "../platform/console_text.h"
#include "../platform/letter_keys.h"

namespace {

// 1 to 9 and 0: US keyboard, main block.
constexpr uint8_t FIRST_DIGIT_SCAN_CODE = 0x02;  // 1; 0 comes after 9

}  // namespace

uint8_t scanCodeOf(char c) {
    if (isLetter(c)) return letterScanCode(c);
    // The digit keys are consecutive: '3' gives 0x02 + 2 = 0x04.
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(FIRST_DIGIT_SCAN_CODE + (c - '1'));
    if (c == '0') return static_cast<uint8_t>(FIRST_DIGIT_SCAN_CODE + 9);
    return 0;
}

KeystrokeWord capitalLetterWord(char c) {
    c = upperCase(c);
    if (c < 'A' || c > 'Z') return 0;
    return letterWord(c);
}
