// Terminal keys to BIOS keystroke words: each termkey key is the PC key it
// stands for, and the PC keyboard's own tables give the word.
#include "keyboard_map.h"

#include <cstring>

#include "../pc/cp437.h"
#include "../pc/pc_keyboard.h"

namespace {

// Which PC key a named terminal key is, and what its modifiers do there.
struct NamedKey {
    TermKeySym sym;
    uint8_t scan;
    bool gray;
    uint8_t flipped;  // modifiers the key turns round (Num Lock on: Shift)
    uint8_t ignored;  // modifiers the key does not feel
};

// Terminals' cursor keys are the gray ones; the keypad keys come only from
// a keypad in application mode, and then with Num Lock on.
constexpr NamedKey NAMED_KEYS[] = {
    {TERMKEY_SYM_BACKSPACE, 0x0E, false, 0, 0},
    {TERMKEY_SYM_TAB, 0x0F, false, 0, 0},
    {TERMKEY_SYM_ENTER, 0x1C, false, 0, 0},
    {TERMKEY_SYM_ESCAPE, 0x01, false, 0, 0},
    {TERMKEY_SYM_SPACE, 0x39, false, 0, 0},
    {TERMKEY_SYM_HOME, 0x47, true, 0, 0},
    {TERMKEY_SYM_FIND, 0x47, true, 0, 0},  // VT220 Find sits where Home is
    {TERMKEY_SYM_UP, 0x48, true, 0, 0},
    {TERMKEY_SYM_PAGEUP, 0x49, true, 0, 0},
    {TERMKEY_SYM_LEFT, 0x4B, true, 0, 0},
    {TERMKEY_SYM_RIGHT, 0x4D, true, 0, 0},
    {TERMKEY_SYM_END, 0x4F, true, 0, 0},
    {TERMKEY_SYM_SELECT, 0x4F, true, 0, 0},  // VT220 Select sits where End is
    {TERMKEY_SYM_DOWN, 0x50, true, 0, 0},
    {TERMKEY_SYM_PAGEDOWN, 0x51, true, 0, 0},
    {TERMKEY_SYM_INSERT, 0x52, true, 0, 0},
    {TERMKEY_SYM_DELETE, 0x53, true, 0, 0},
    // Keypad 5, Num Lock off, Shift or not: the fill-in, which function 00h
    // drops (a PC gives '5' with Shift).
    {TERMKEY_SYM_BEGIN, 0x4C, false, 0, PC_SHIFT},
    {TERMKEY_SYM_KP0, 0x52, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP1, 0x4F, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP2, 0x50, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP3, 0x51, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP4, 0x4B, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP5, 0x4C, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP6, 0x4D, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP7, 0x47, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP8, 0x48, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KP9, 0x49, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KPPERIOD, 0x53, false, PC_SHIFT, 0},
    {TERMKEY_SYM_KPENTER, 0x1C, true, 0, 0},
    {TERMKEY_SYM_KPPLUS, 0x4E, false, 0, 0},
    {TERMKEY_SYM_KPMINUS, 0x4A, false, 0, 0},
    {TERMKEY_SYM_KPMULT, 0x37, false, 0, 0},
    {TERMKEY_SYM_KPDIV, 0x35, true, 0, 0},
};

// xterm's terminfo names F1-F12 with modifiers as F13-F63, twelve at a time:
// Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
constexpr uint8_t MODIFIERS_OF_FUNCTION_GROUP[] = {
    0, PC_SHIFT, PC_CTRL, PC_CTRL | PC_SHIFT, PC_ALT, PC_ALT | PC_SHIFT,
};

// termkey's modifier bits as the PC's.
uint8_t pcModifiers(int modifiers) {
    return static_cast<uint8_t>(((modifiers & TERMKEY_KEYMOD_SHIFT) ? PC_SHIFT : 0) |
                                ((modifiers & TERMKEY_KEYMOD_CTRL) ? PC_CTRL : 0) |
                                ((modifiers & TERMKEY_KEYMOD_ALT) ? PC_ALT : 0));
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

const NamedKey* namedKey(int sym) {
    for (const NamedKey& key : NAMED_KEYS) {
        if (key.sym == sym) return &key;
    }
    return nullptr;
}

KeystrokeWord namedWord(const NamedKey& key, uint8_t modifiers) {
    return pcKeyWord(key.scan, key.gray, static_cast<uint8_t>((modifiers ^ key.flipped) & ~key.ignored));
}

// The word of the main-block key that types c, with these modifiers.
KeystrokeWord characterWord(char c, uint8_t modifiers) {
    PcTypingKey key = pcKeyTyping(c);
    if (key.scan == 0) return NO_WORD;
    return pcKeyWord(key.scan, false, static_cast<uint8_t>(modifiers | key.modifiers));
}

// The two bytes a Backspace key may send: the one the terminal uses for
// erasing is Backspace, the other is Ctrl-H, as terminals mean it.
KeystrokeWord eraseOrCtrlH(uint8_t byte, uint8_t modifiers, const TerminalKeyboard& terminal) {
    if (byte == terminal.eraseByte) return namedWord(*namedKey(TERMKEY_SYM_BACKSPACE), modifiers);
    return characterWord('h', static_cast<uint8_t>(modifiers | PC_CTRL));
}

// A character no key of the US layout types: the BIOS gives such a
// character only through Alt and the keypad digits, with scan code 0.
KeystrokeWord foreignCharacterWord(char32_t character) {
    int code = cp437CodeFor(character);
    return static_cast<KeystrokeWord>(code < 0 ? 0 : code);
}

KeystrokeWord unicodeWord(const TermKeyKey& key, const TerminalKeyboard& terminal) {
    long codepoint = key.code.codepoint;
    uint8_t modifiers = pcModifiers(key.modifiers);
    if (codepoint < 0x80) {
        if (codepoint == 'h' && (modifiers & PC_CTRL)) {
            return eraseOrCtrlH(0x08, static_cast<uint8_t>(modifiers & ~PC_CTRL), terminal);
        }
        if (codepoint == 'j' && key.modifiers == TERMKEY_KEYMOD_CTRL && terminal.lineFeedIsEnter) {
            return namedWord(*namedKey(TERMKEY_SYM_ENTER), 0);
        }
        // termkey reports an undecodable C1 byte of raw input as Ctrl+Alt
        // and the byte less 40h: it is a CP437 character of its own.
        constexpr int CTRL_ALT = TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_ALT;
        if (terminal.rawBytes && key.modifiers == CTRL_ALT && codepoint >= 0x40 && codepoint < 0x60) {
            return static_cast<KeystrokeWord>(codepoint + 0x40);
        }
        return characterWord(static_cast<char>(codepoint), modifiers);
    }
    if (terminal.rawBytes) return static_cast<KeystrokeWord>(codepoint & 0xFF);
    return foreignCharacterWord(static_cast<char32_t>(codepoint));
}

KeystrokeWord functionWord(int number, uint8_t modifiers) {
    if (number < 1) return NO_WORD;
    int group = (number - 1) / 12;
    if (group >= static_cast<int>(sizeof MODIFIERS_OF_FUNCTION_GROUP)) return NO_WORD;
    return pcKeyWord(PC_FUNCTION_KEY_SCANS[(number - 1) % 12], false,
                     static_cast<uint8_t>(modifiers | MODIFIERS_OF_FUNCTION_GROUP[group]));
}

KeystrokeWord extendedWordFor(const TermKeyKey& key, const TerminalKeyboard& terminal) {
    switch (numberIn(key.type)) {
        case TERMKEY_TYPE_UNICODE: return unicodeWord(key, terminal);
        case TERMKEY_TYPE_FUNCTION: return functionWord(key.code.number, pcModifiers(key.modifiers));
        case TERMKEY_TYPE_KEYSYM: {
            int sym = numberIn(key.code.sym);
            if (sym == TERMKEY_SYM_DEL) return eraseOrCtrlH(0x7F, pcModifiers(key.modifiers), terminal);
            const NamedKey* named = namedKey(sym);
            return named ? namedWord(*named, pcModifiers(key.modifiers)) : NO_WORD;
        }
        default:  // mouse reports, terminal answers: no keys
            return NO_WORD;
    }
}

}  // namespace

std::optional<KeystrokeWord> biosWordFor(const TermKeyKey& key, const TerminalKeyboard& terminal) {
    KeystrokeWord word = oldStyleWord(extendedWordFor(key, terminal));
    if (word == NO_WORD) return std::nullopt;
    return word;
}
