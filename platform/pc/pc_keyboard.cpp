// The US PC keyboard's keystroke words. The tables hold the words as the
// enhanced BIOS stores them (gray keys marked E0, fill-ins F0, the 101-key
// extras such as F11 above scan code 84h); oldStyleWord then does what
// int 16h function 00h does with them before a program sees them.
#include "pc_keyboard.h"

#include "../letter_keys.h"

namespace {

// A key's words plain, with Shift, with Ctrl and with Alt.
struct KeyWords {
    KeystrokeWord plain;
    KeystrokeWord shift;
    KeystrokeWord ctrl;
    KeystrokeWord alt;
};

constexpr KeyWords NONE = {NO_WORD, NO_WORD, NO_WORD, NO_WORD};  // modifiers and locks

// A main-block key that types a character: the two characters it types,
// and its words with Ctrl and with Alt.
constexpr KeyWords typing(uint8_t scan, char plain, char shifted, KeystrokeWord ctrl, KeystrokeWord alt) {
    return {static_cast<KeystrokeWord>(scan << 8 | static_cast<uint8_t>(plain)),
            static_cast<KeystrokeWord>(scan << 8 | static_cast<uint8_t>(shifted)), ctrl, alt};
}

constexpr KeyWords letter(char lower) {
    uint8_t scan = letterScanCode(lower);
    return {letterWord(lower), letterWord(static_cast<char>(lower - 0x20)),
            static_cast<KeystrokeWord>(scan << 8 | (lower - 0x60)), static_cast<KeystrokeWord>(scan << 8)};
}

// F1-F10 and the extras F11, F12: one step from key to key in each column.
constexpr KeyWords function(uint8_t plain, uint8_t shift, uint8_t ctrl, uint8_t alt) {
    return {static_cast<KeystrokeWord>(plain << 8), static_cast<KeystrokeWord>(shift << 8),
            static_cast<KeystrokeWord>(ctrl << 8), static_cast<KeystrokeWord>(alt << 8)};
}

// Every key by its scan code; the keypad as Num Lock off has it.
// clang-format off
constexpr KeyWords KEYS[] = {
    /* 00 */ NONE,
    /* 01 Esc */ {0x011B, 0x011B, 0x011B, 0x01F0},
    /* 02 */ typing(0x02, '1', '!', NO_WORD, 0x7800),
    /* 03 */ typing(0x03, '2', '@', 0x0300, 0x7900),
    /* 04 */ typing(0x04, '3', '#', NO_WORD, 0x7A00),
    /* 05 */ typing(0x05, '4', '$', NO_WORD, 0x7B00),
    /* 06 */ typing(0x06, '5', '%', NO_WORD, 0x7C00),
    /* 07 */ typing(0x07, '6', '^', 0x071E, 0x7D00),
    /* 08 */ typing(0x08, '7', '&', NO_WORD, 0x7E00),
    /* 09 */ typing(0x09, '8', '*', NO_WORD, 0x7F00),
    /* 0A */ typing(0x0A, '9', '(', NO_WORD, 0x8000),
    /* 0B */ typing(0x0B, '0', ')', NO_WORD, 0x8100),
    /* 0C */ typing(0x0C, '-', '_', 0x0C1F, 0x8200),
    /* 0D */ typing(0x0D, '=', '+', NO_WORD, 0x8300),
    /* 0E Backspace */ {0x0E08, 0x0E08, 0x0E7F, 0x0EF0},
    /* 0F Tab */ {0x0F09, 0x0F00, 0x9400, NO_WORD},
    /* 10 */ letter('q'), letter('w'), letter('e'), letter('r'),
    /* 14 */ letter('t'), letter('y'), letter('u'), letter('i'),
    /* 18 */ letter('o'), letter('p'),
    /* 1A */ typing(0x1A, '[', '{', 0x1A1B, 0x1AF0),
    /* 1B */ typing(0x1B, ']', '}', 0x1B1D, 0x1BF0),
    /* 1C Enter */ {0x1C0D, 0x1C0D, 0x1C0A, NO_WORD},
    /* 1D Ctrl */ NONE,
    /* 1E */ letter('a'), letter('s'), letter('d'), letter('f'),
    /* 22 */ letter('g'), letter('h'), letter('j'), letter('k'),
    /* 26 */ letter('l'),
    /* 27 */ typing(0x27, ';', ':', NO_WORD, 0x27F0),
    /* 28 */ typing(0x28, '\'', '"', NO_WORD, 0x28F0),
    /* 29 */ typing(0x29, '`', '~', NO_WORD, 0x29F0),
    /* 2A left Shift */ NONE,
    /* 2B */ typing(0x2B, '\\', '|', 0x2B1C, 0x2BF0),
    /* 2C */ letter('z'), letter('x'), letter('c'), letter('v'),
    /* 30 */ letter('b'), letter('n'), letter('m'),
    /* 33 */ typing(0x33, ',', '<', NO_WORD, 0x33F0),
    /* 34 */ typing(0x34, '.', '>', NO_WORD, 0x34F0),
    /* 35 */ typing(0x35, '/', '?', NO_WORD, 0x35F0),
    /* 36 right Shift */ NONE,
    /* 37 keypad * */ {0x372A, 0x372A, 0x9600, 0x3700},
    /* 38 Alt */ NONE,
    /* 39 Space */ {0x3920, 0x3920, 0x3920, 0x3920},
    /* 3A Caps Lock */ NONE,
    /* 3B F1 */ function(0x3B, 0x54, 0x5E, 0x68), function(0x3C, 0x55, 0x5F, 0x69),
    /* 3D F3 */ function(0x3D, 0x56, 0x60, 0x6A), function(0x3E, 0x57, 0x61, 0x6B),
    /* 3F F5 */ function(0x3F, 0x58, 0x62, 0x6C), function(0x40, 0x59, 0x63, 0x6D),
    /* 41 F7 */ function(0x41, 0x5A, 0x64, 0x6E), function(0x42, 0x5B, 0x65, 0x6F),
    /* 43 F9 */ function(0x43, 0x5C, 0x66, 0x70), function(0x44, 0x5D, 0x67, 0x71),
    /* 45 Num Lock */ NONE,
    /* 46 Scroll Lock */ NONE,
    /* 47 keypad 7 Home */ {0x4700, 0x4737, 0x7700, NO_WORD},
    /* 48 keypad 8 Up */ {0x4800, 0x4838, 0x8D00, NO_WORD},
    /* 49 keypad 9 PgUp */ {0x4900, 0x4939, 0x8400, NO_WORD},
    /* 4A keypad - */ {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    /* 4B keypad 4 Left */ {0x4B00, 0x4B34, 0x7300, NO_WORD},
    /* 4C keypad 5 */ {0x4CF0, 0x4C35, 0x8F00, NO_WORD},
    /* 4D keypad 6 Right */ {0x4D00, 0x4D36, 0x7400, NO_WORD},
    /* 4E keypad + */ {0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    /* 4F keypad 1 End */ {0x4F00, 0x4F31, 0x7500, NO_WORD},
    /* 50 keypad 2 Down */ {0x5000, 0x5032, 0x9100, NO_WORD},
    /* 51 keypad 3 PgDn */ {0x5100, 0x5133, 0x7600, NO_WORD},
    /* 52 keypad 0 Ins */ {0x5200, 0x5230, 0x9200, NO_WORD},
    /* 53 keypad . Del */ {0x5300, 0x532E, 0x9300, NO_WORD},
    /* 54 SysRq */ NONE,
    /* 55 */ NONE,
    /* 56 */ NONE,  // the 102nd key, not on a US keyboard
    /* 57 F11 */ function(0x85, 0x87, 0x89, 0x8B),
    /* 58 F12 */ function(0x86, 0x88, 0x8A, 0x8C),
};
// clang-format on
constexpr unsigned KEY_COUNT = sizeof KEYS / sizeof KEYS[0];
static_assert(KEY_COUNT == 0x59, "one entry for each scan code up to F12's");

// The gray keys: the cursor block, keypad Enter and keypad slash.
struct GrayKey {
    uint8_t scan;
    KeyWords words;
};

constexpr GrayKey GRAY_KEYS[] = {
    {0x1C, {0xE00D, 0xE00D, 0xE00A, 0xA600}},  // keypad Enter
    {0x35, {0xE02F, 0xE02F, 0x9500, 0xA400}},  // keypad /
    {0x47, {0x47E0, 0x47E0, 0x77E0, 0x9700}},  // Home
    {0x48, {0x48E0, 0x48E0, 0x8DE0, 0x9800}},  // Up
    {0x49, {0x49E0, 0x49E0, 0x84E0, 0x9900}},  // PgUp
    {0x4B, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},  // Left
    {0x4D, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},  // Right
    {0x4F, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},  // End
    {0x50, {0x50E0, 0x50E0, 0x91E0, 0xA000}},  // Down
    {0x51, {0x51E0, 0x51E0, 0x76E0, 0xA100}},  // PgDn
    {0x52, {0x52E0, 0x52E0, 0x92E0, 0xA200}},  // Ins
    {0x53, {0x53E0, 0x53E0, 0x93E0, 0xA300}},  // Del
};

const KeyWords* keyWords(uint8_t scan, bool gray) {
    if (!gray) return scan < KEY_COUNT ? &KEYS[scan] : nullptr;
    for (const GrayKey& key : GRAY_KEYS) {
        if (key.scan == scan) return &key.words;
    }
    return nullptr;
}

}  // namespace

KeystrokeWord pcKeyWord(uint8_t scan, bool gray, uint8_t modifiers) {
    const KeyWords* words = keyWords(scan, gray);
    if (!words) return NO_WORD;
    // The BIOS looks at Alt first, then Ctrl, then Shift.
    if (modifiers & PC_ALT) return words->alt;
    if (modifiers & PC_CTRL) return words->ctrl;
    if (modifiers & PC_SHIFT) return words->shift;
    return words->plain;
}

KeystrokeWord oldStyleWord(KeystrokeWord extended) {
    if (extended == NO_WORD) return NO_WORD;
    auto scan = static_cast<uint8_t>(extended >> 8);
    auto character = static_cast<uint8_t>(extended & 0xFF);
    // Keypad Enter and keypad slash pass as their main-block twins.
    if (scan == 0xE0) return static_cast<KeystrokeWord>((character == '/' ? 0x3500 : 0x1C00) | character);
    if (scan > 0x84) return NO_WORD;
    // A character typed with Alt and the keypad has scan code 0 and passes
    // whatever its code.
    if (scan == 0) return extended;
    if (character == 0xF0) return NO_WORD;
    if (character == 0xE0) return static_cast<KeystrokeWord>(extended & 0xFF00);
    return extended;
}

bool pcNumLockTurnsShift(uint8_t scan, bool gray) {
    return !gray && scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E;
}

PcTypingKey pcKeyTyping(char character) {
    auto code = static_cast<uint8_t>(character);
    if (code < 0x20 || code > 0x7E) return {0, 0};
    // The main block comes first by scan code: '*' and '+' are Shift-8 and
    // Shift-=, not the keypad's.
    for (uint8_t scan = 0; scan < KEY_COUNT; ++scan) {
        if ((KEYS[scan].plain & 0xFF) == code && KEYS[scan].plain >> 8 == scan) return {scan, 0};
        if ((KEYS[scan].shift & 0xFF) == code && KEYS[scan].shift >> 8 == scan) return {scan, PC_SHIFT};
    }
    return {0, 0};
}
