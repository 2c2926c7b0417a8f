/*
 * Turns browser keydowns and inserted text into BIOS keystroke words. A constant table ties key
 * codes to scan codes and a gray flag. A keydown is looked up there and pairs its scan code with
 * the typed character; under Alt or Ctrl, or without a character, the US keyboard's tables give
 * the word instead. Inserted text has no key code, so the US key is found from the character. No
 * state is kept between calls.
 */
#include "browser_keys.h"

#include "../pc/cp437.h"
#include "../pc/pc_keyboard.h"

namespace {

bool sameCode(const char* code, size_t codeLength, const char* name) {
    size_t i = 0;
    for (; i < codeLength; ++i)
        if (name[i] != code[i]) return false;
    // The name must end here too, or a mere beginning would match: "F1" with length 2 agrees with
    // "F11" in both bytes, but name[2] is '1', so it is refused.
    return name[i] == 0;
}

}  // namespace

// clang-format off
const BrowserKey BROWSER_KEYS[] = {
    {"Escape", 0x01, false},
    {"Digit1", 0x02, false}, {"Digit2", 0x03, false}, {"Digit3", 0x04, false}, {"Digit4", 0x05, false},
    {"Digit5", 0x06, false}, {"Digit6", 0x07, false}, {"Digit7", 0x08, false}, {"Digit8", 0x09, false},
    {"Digit9", 0x0A, false}, {"Digit0", 0x0B, false}, {"Minus", 0x0C, false}, {"Equal", 0x0D, false},
    {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},
    {"KeyQ", 0x10, false}, {"KeyW", 0x11, false}, {"KeyE", 0x12, false}, {"KeyR", 0x13, false},
    {"KeyT", 0x14, false}, {"KeyY", 0x15, false}, {"KeyU", 0x16, false}, {"KeyI", 0x17, false},
    {"KeyO", 0x18, false}, {"KeyP", 0x19, false}, {"BracketLeft", 0x1A, false}, {"BracketRight", 0x1B, false},
    {"Enter", 0x1C, false}, {"NumpadEnter", 0x1C, true},
    {"KeyA", 0x1E, false}, {"KeyS", 0x1F, false}, {"KeyD", 0x20, false}, {"KeyF", 0x21, false},
    {"KeyG", 0x22, false}, {"KeyH", 0x23, false}, {"KeyJ", 0x24, false}, {"KeyK", 0x25, false},
    {"KeyL", 0x26, false}, {"Semicolon", 0x27, false}, {"Quote", 0x28, false}, {"Backquote", 0x29, false},
    {"Backslash", 0x2B, false},
    {"KeyZ", 0x2C, false}, {"KeyX", 0x2D, false}, {"KeyC", 0x2E, false}, {"KeyV", 0x2F, false},
    {"KeyB", 0x30, false}, {"KeyN", 0x31, false}, {"KeyM", 0x32, false}, {"Comma", 0x33, false},
    {"Period", 0x34, false}, {"Slash", 0x35, false}, {"NumpadDivide", 0x35, true},
    {"NumpadMultiply", 0x37, false}, {"Space", 0x39, false},
    {"F1", 0x3B, false}, {"F2", 0x3C, false}, {"F3", 0x3D, false}, {"F4", 0x3E, false}, {"F5", 0x3F, false},
    {"F6", 0x40, false}, {"F7", 0x41, false}, {"F8", 0x42, false}, {"F9", 0x43, false}, {"F10", 0x44, false},
    {"Numpad7", 0x47, false}, {"Numpad8", 0x48, false}, {"Numpad9", 0x49, false}, {"NumpadSubtract", 0x4A, false},
    {"Numpad4", 0x4B, false}, {"Numpad5", 0x4C, false}, {"Numpad6", 0x4D, false}, {"NumpadAdd", 0x4E, false},
    {"Numpad1", 0x4F, false}, {"Numpad2", 0x50, false}, {"Numpad3", 0x51, false}, {"Numpad0", 0x52, false},
    {"NumpadDecimal", 0x53, false},
    {"IntlBackslash", 0x56, false},  // the 102-key keyboard's extra key beside Left Shift
    {"F11", 0x57, false}, {"F12", 0x58, false},
    {"Home", 0x47, true}, {"ArrowUp", 0x48, true}, {"PageUp", 0x49, true}, {"ArrowLeft", 0x4B, true},
    {"ArrowRight", 0x4D, true}, {"End", 0x4F, true}, {"ArrowDown", 0x50, true}, {"PageDown", 0x51, true},
    {"Insert", 0x52, true}, {"Delete", 0x53, true},
};
// clang-format on
const size_t BROWSER_KEY_COUNT = sizeof BROWSER_KEYS / sizeof BROWSER_KEYS[0];

// The pointer leads into the constant table, so it stays valid and is not the caller's to free. An
// empty code matches no name.
const BrowserKey* browserKeyOf(const char* code, size_t codeLength) {
    for (const BrowserKey& key : BROWSER_KEYS)
        if (sameCode(code, codeLength, key.code)) return &key;
    return nullptr;
}

KeystrokeWord browserKeyWord(const char* code, size_t codeLength, char32_t character, uint8_t modifiers) {
    const BrowserKey* key = browserKeyOf(code, codeLength);
    // AltGr may come with Ctrl and Alt set as well; its flag overrules both, so the typed
    // character still counts.
    bool altOrCtrl = (modifiers & (BROWSER_ALT | BROWSER_CTRL)) != 0 && (modifiers & BROWSER_ALT_GRAPH) == 0;
    if (!altOrCtrl && character != 0) {
        int typed = cp437CodeFor(character);
        if (typed < 0) return NO_WORD;  // nothing a PC could type
        // A key the US keyboard lacks, or an input method's: the character
        // as Alt and the keypad digits give it, with scan code 0.
        if (!key) return static_cast<KeystrokeWord>(typed);
        // The character already reflects Shift and Caps Lock, so modifiers are not applied again:
        // KeyA typing 'A' gives 0x1E << 8 | 0x41 = 0x1E41 before oldStyleWord.
        return oldStyleWord(static_cast<KeystrokeWord>(key->scan << 8 | typed));
    }
    if (!key) return NO_WORD;
    uint8_t pc = 0;
    if (modifiers & BROWSER_SHIFT) pc |= PC_SHIFT;
    // altOrCtrl is tested again because AltGr without a character also gets here and must count as
    // neither Ctrl nor Alt.
    if (altOrCtrl && (modifiers & BROWSER_CTRL)) pc |= PC_CTRL;
    if (altOrCtrl && (modifiers & BROWSER_ALT)) pc |= PC_ALT;
    // The tables' keypad has Num Lock off; with it on, Shift counts the
    // other way round there.
    if ((modifiers & BROWSER_NUM_LOCK) && pcNumLockTurnsShift(key->scan, key->gray)) pc ^= PC_SHIFT;
    // Numpad7 without a character, with Num Lock on and Shift held, arrives with pc back at 0 and
    // so gets its unshifted word.
    return oldStyleWord(pcKeyWord(key->scan, key->gray, pc));
}

KeystrokeWord browserTextWord(char32_t character) {
    if (character < 0x20 || character == 0x7F) return NO_WORD;  // Enter and the like come as keys
    if (character < 0x7F) {
        PcTypingKey key = pcKeyTyping(static_cast<char>(character));
        if (key.scan != 0) return oldStyleWord(pcKeyWord(key.scan, false, key.modifiers));
    }
    // Reached from 0x80 up, and by ASCII characters for which no key was found: é is 0x82 in
    // CP437, so its word is 0x0082.
    int typed = cp437CodeFor(character);
    return typed < 0 ? NO_WORD : static_cast<KeystrokeWord>(typed);
}
