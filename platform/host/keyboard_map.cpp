// Terminal keys to BIOS keystroke words. The tables hold the words as the
// enhanced BIOS stores them (gray keys marked E0, fill-ins F0, the 101-key
// extras such as F11 above scan code 84h); oldStyleWord then does what
// int 16h function 00h does with them before a program sees them.
#include "keyboard_map.h"

#include <cstring>

#include "terminal.h"

namespace {

constexpr KeystrokeWord NO_WORD = 0xFFFF;  // the BIOS makes no keystroke

// A key of the main block that types a character: the two characters it
// types, and its words with Ctrl and with Alt.
struct CharacterKey {
    uint8_t scan;
    char plain;
    char shifted;
    KeystrokeWord ctrl;
    KeystrokeWord alt;
};

constexpr CharacterKey letter(uint8_t scan, char lower) {
    return {scan, lower, static_cast<char>(lower - 0x20),
            static_cast<KeystrokeWord>(scan << 8 | (lower - 0x60)), static_cast<KeystrokeWord>(scan << 8)};
}

constexpr CharacterKey CHARACTER_KEYS[] = {
    {0x02, '1', '!', NO_WORD, 0x7800},  {0x03, '2', '@', 0x0300, 0x7900},   {0x04, '3', '#', NO_WORD, 0x7A00},
    {0x05, '4', '$', NO_WORD, 0x7B00},  {0x06, '5', '%', NO_WORD, 0x7C00},  {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', NO_WORD, 0x7E00},  {0x09, '8', '*', NO_WORD, 0x7F00},  {0x0A, '9', '(', NO_WORD, 0x8000},
    {0x0B, '0', ')', NO_WORD, 0x8100},  {0x0C, '-', '_', 0x0C1F, 0x8200},   {0x0D, '=', '+', NO_WORD, 0x8300},
    {0x1A, '[', '{', 0x1A1B, 0x1AF0},   {0x1B, ']', '}', 0x1B1D, 0x1BF0},   {0x27, ';', ':', NO_WORD, 0x27F0},
    {0x28, '\'', '"', NO_WORD, 0x28F0}, {0x29, '`', '~', NO_WORD, 0x29F0},  {0x2B, '\\', '|', 0x2B1C, 0x2BF0},
    {0x33, ',', '<', NO_WORD, 0x33F0},  {0x34, '.', '>', NO_WORD, 0x34F0},  {0x35, '/', '?', NO_WORD, 0x35F0},
    {0x39, ' ', ' ', 0x3920, 0x3920},
    letter(0x10, 'q'), letter(0x11, 'w'), letter(0x12, 'e'), letter(0x13, 'r'), letter(0x14, 't'),
    letter(0x15, 'y'), letter(0x16, 'u'), letter(0x17, 'i'), letter(0x18, 'o'), letter(0x19, 'p'),
    letter(0x1E, 'a'), letter(0x1F, 's'), letter(0x20, 'd'), letter(0x21, 'f'), letter(0x22, 'g'),
    letter(0x23, 'h'), letter(0x24, 'j'), letter(0x25, 'k'), letter(0x26, 'l'),
    letter(0x2C, 'z'), letter(0x2D, 'x'), letter(0x2E, 'c'), letter(0x2F, 'v'), letter(0x30, 'b'),
    letter(0x31, 'n'), letter(0x32, 'm'),
};

// A key's words plain, with Shift, with Ctrl and with Alt.
struct KeyWords {
    KeystrokeWord plain;
    KeystrokeWord shift;
    KeystrokeWord ctrl;
    KeystrokeWord alt;
};

struct NamedKey {
    TermKeySym sym;
    KeyWords words;
};

// Terminals' cursor keys are the gray ones; the keypad keys come only from
// a keypad in application mode, and then with Num Lock on.
constexpr NamedKey NAMED_KEYS[] = {
    {TERMKEY_SYM_BACKSPACE, {0x0E08, 0x0E08, 0x0E7F, 0x0EF0}},
    {TERMKEY_SYM_TAB, {0x0F09, 0x0F00, 0x9400, NO_WORD}},
    {TERMKEY_SYM_ENTER, {0x1C0D, 0x1C0D, 0x1C0A, NO_WORD}},
    {TERMKEY_SYM_ESCAPE, {0x011B, 0x011B, 0x011B, 0x01F0}},
    {TERMKEY_SYM_SPACE, {0x3920, 0x3920, 0x3920, 0x3920}},
    {TERMKEY_SYM_HOME, {0x47E0, 0x47E0, 0x77E0, 0x9700}},
    {TERMKEY_SYM_FIND, {0x47E0, 0x47E0, 0x77E0, 0x9700}},  // VT220 Find sits where Home is
    {TERMKEY_SYM_UP, {0x48E0, 0x48E0, 0x8DE0, 0x9800}},
    {TERMKEY_SYM_PAGEUP, {0x49E0, 0x49E0, 0x84E0, 0x9900}},
    {TERMKEY_SYM_LEFT, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},
    {TERMKEY_SYM_RIGHT, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},
    {TERMKEY_SYM_END, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},
    {TERMKEY_SYM_SELECT, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},  // VT220 Select sits where End is
    {TERMKEY_SYM_DOWN, {0x50E0, 0x50E0, 0x91E0, 0xA000}},
    {TERMKEY_SYM_PAGEDOWN, {0x51E0, 0x51E0, 0x76E0, 0xA100}},
    {TERMKEY_SYM_INSERT, {0x52E0, 0x52E0, 0x92E0, 0xA200}},
    {TERMKEY_SYM_DELETE, {0x53E0, 0x53E0, 0x93E0, 0xA300}},
    {TERMKEY_SYM_BEGIN, {0x4CF0, 0x4CF0, 0x8F00, NO_WORD}},  // keypad 5, Num Lock off
    {TERMKEY_SYM_KP0, {0x5230, 0x5200, 0x9200, NO_WORD}},
    {TERMKEY_SYM_KP1, {0x4F31, 0x4F00, 0x7500, NO_WORD}},
    {TERMKEY_SYM_KP2, {0x5032, 0x5000, 0x9100, NO_WORD}},
    {TERMKEY_SYM_KP3, {0x5133, 0x5100, 0x7600, NO_WORD}},
    {TERMKEY_SYM_KP4, {0x4B34, 0x4B00, 0x7300, NO_WORD}},
    {TERMKEY_SYM_KP5, {0x4C35, 0x4CF0, 0x8F00, NO_WORD}},
    {TERMKEY_SYM_KP6, {0x4D36, 0x4D00, 0x7400, NO_WORD}},
    {TERMKEY_SYM_KP7, {0x4737, 0x4700, 0x7700, NO_WORD}},
    {TERMKEY_SYM_KP8, {0x4838, 0x4800, 0x8D00, NO_WORD}},
    {TERMKEY_SYM_KP9, {0x4939, 0x4900, 0x8400, NO_WORD}},
    {TERMKEY_SYM_KPPERIOD, {0x532E, 0x5300, 0x9300, NO_WORD}},
    {TERMKEY_SYM_KPENTER, {0xE00D, 0xE00D, 0xE00A, 0xA600}},
    {TERMKEY_SYM_KPPLUS, {0x4E2B, 0x4E2B, 0x9000, 0x4E00}},
    {TERMKEY_SYM_KPMINUS, {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},
    {TERMKEY_SYM_KPMULT, {0x372A, 0x372A, 0x9600, 0x3700}},
    {TERMKEY_SYM_KPDIV, {0xE02F, 0xE02F, 0x9500, 0xA400}},
};

constexpr KeyWords FUNCTION_KEYS[12] = {
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900}, {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00}, {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00}, {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100}, {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// xterm's terminfo names F1-F12 with modifiers as F13-F63, twelve at a time:
// Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
constexpr int MODIFIERS_OF_FUNCTION_GROUP[] = {
    0,
    TERMKEY_KEYMOD_SHIFT,
    TERMKEY_KEYMOD_CTRL,
    TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_SHIFT,
    TERMKEY_KEYMOD_ALT,
    TERMKEY_KEYMOD_ALT | TERMKEY_KEYMOD_SHIFT,
};

// The BIOS looks at Alt first, then Ctrl, then Shift.
KeystrokeWord wordWith(const KeyWords& words, int modifiers) {
    if (modifiers & TERMKEY_KEYMOD_ALT) return words.alt;
    if (modifiers & TERMKEY_KEYMOD_CTRL) return words.ctrl;
    if (modifiers & TERMKEY_KEYMOD_SHIFT) return words.shift;
    return words.plain;
}

// termkey's enumerations as the numbers they hold: a key it misread may
// carry a number no enumerator has.
template <typename Enumeration>
int numberIn(const Enumeration& field) {
    static_assert(sizeof(Enumeration) == sizeof(int));
    int number;
    memcpy(&number, &field, sizeof number);
    return number;
}

const KeyWords* namedKey(int sym) {
    for (const NamedKey& key : NAMED_KEYS) {
        if (key.sym == sym) return &key.words;
    }
    return nullptr;
}

// The word of the main-block key that types c, with these modifiers.
KeystrokeWord characterWord(char c, int modifiers) {
    for (const CharacterKey& key : CHARACTER_KEYS) {
        bool shifted = c != key.plain;
        if (shifted && c != key.shifted) continue;
        KeyWords words = {static_cast<KeystrokeWord>(key.scan << 8 | static_cast<uint8_t>(key.plain)),
                          static_cast<KeystrokeWord>(key.scan << 8 | static_cast<uint8_t>(key.shifted)),
                          key.ctrl, key.alt};
        return wordWith(words, modifiers | (shifted ? TERMKEY_KEYMOD_SHIFT : 0));
    }
    return NO_WORD;
}

// The two bytes a Backspace key may send: the one the terminal uses for
// erasing is Backspace, the other is Ctrl-H, as terminals mean it.
KeystrokeWord eraseOrCtrlH(uint8_t byte, int modifiers, const TerminalKeyboard& terminal) {
    if (byte == terminal.eraseByte) return wordWith(*namedKey(TERMKEY_SYM_BACKSPACE), modifiers);
    return characterWord('h', modifiers | TERMKEY_KEYMOD_CTRL);
}

// A character no key of the US layout types: the BIOS gives such a
// character only through Alt and the keypad digits, with scan code 0.
KeystrokeWord foreignCharacterWord(char32_t character) {
    int code = cp437CodeFor(character);
    return static_cast<KeystrokeWord>(code < 0 ? 0 : code);
}

KeystrokeWord unicodeWord(const TermKeyKey& key, const TerminalKeyboard& terminal) {
    long codepoint = key.code.codepoint;
    int modifiers = key.modifiers;
    if (codepoint < 0x80) {
        if (codepoint == 'h' && (modifiers & TERMKEY_KEYMOD_CTRL)) {
            return eraseOrCtrlH(0x08, modifiers & ~TERMKEY_KEYMOD_CTRL, terminal);
        }
        if (codepoint == 'j' && modifiers == TERMKEY_KEYMOD_CTRL && terminal.lineFeedIsEnter) {
            return wordWith(*namedKey(TERMKEY_SYM_ENTER), 0);
        }
        // termkey reports an undecodable C1 byte of raw input as Ctrl+Alt
        // and the byte less 40h: it is a CP437 character of its own.
        constexpr int CTRL_ALT = TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_ALT;
        if (terminal.rawBytes && modifiers == CTRL_ALT && codepoint >= 0x40 && codepoint < 0x60) {
            return static_cast<KeystrokeWord>(codepoint + 0x40);
        }
        return characterWord(static_cast<char>(codepoint), modifiers);
    }
    if (terminal.rawBytes) return static_cast<KeystrokeWord>(codepoint & 0xFF);
    return foreignCharacterWord(static_cast<char32_t>(codepoint));
}

KeystrokeWord functionWord(int number, int modifiers) {
    if (number < 1) return NO_WORD;
    int group = (number - 1) / 12;
    if (group >= static_cast<int>(sizeof MODIFIERS_OF_FUNCTION_GROUP / sizeof MODIFIERS_OF_FUNCTION_GROUP[0])) {
        return NO_WORD;
    }
    return wordWith(FUNCTION_KEYS[(number - 1) % 12], modifiers | MODIFIERS_OF_FUNCTION_GROUP[group]);
}

KeystrokeWord extendedWordFor(const TermKeyKey& key, const TerminalKeyboard& terminal) {
    switch (numberIn(key.type)) {
        case TERMKEY_TYPE_UNICODE:
            return unicodeWord(key, terminal);
        case TERMKEY_TYPE_FUNCTION:
            return functionWord(key.code.number, key.modifiers);
        case TERMKEY_TYPE_KEYSYM: {
            int sym = numberIn(key.code.sym);
            if (sym == TERMKEY_SYM_DEL) return eraseOrCtrlH(0x7F, key.modifiers, terminal);
            const KeyWords* words = namedKey(sym);
            return words ? wordWith(*words, key.modifiers) : NO_WORD;
        }
        default:  // mouse reports, terminal answers: no keys
            return NO_WORD;
    }
}

}  // namespace

std::optional<KeystrokeWord> oldStyleWord(KeystrokeWord extended) {
    if (extended == NO_WORD) return std::nullopt;
    auto scan = static_cast<uint8_t>(extended >> 8);
    auto character = static_cast<uint8_t>(extended & 0xFF);
    // Keypad Enter and keypad slash pass as their main-block twins.
    if (scan == 0xE0) return static_cast<KeystrokeWord>((character == '/' ? 0x3500 : 0x1C00) | character);
    if (scan > 0x84) return std::nullopt;
    // A character typed with Alt and the keypad has scan code 0 and passes
    // whatever its code.
    if (scan == 0) return extended;
    if (character == 0xF0) return std::nullopt;
    if (character == 0xE0) return static_cast<KeystrokeWord>(extended & 0xFF00);
    return extended;
}

std::optional<KeystrokeWord> biosWordFor(const TermKeyKey& key, const TerminalKeyboard& terminal) {
    return oldStyleWord(extendedWordFor(key, terminal));
}
