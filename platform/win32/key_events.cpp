// Console key events to BIOS keystroke words. The words
// themselves come from the shared PC keyboard tables; this file only says
// which key and which modifiers Windows reports.
#include "key_events.h"

#include "../pc/cp437.h"
#include "../pc/pc_keyboard.h"

namespace {

// Virtual keys that only modify others: the BIOS gives them no word.
constexpr uint16_t MODIFIER_KEYS[] = {
    0x10, 0x11, 0x12,                    // VK_SHIFT, VK_CONTROL, VK_MENU (Alt)
    0x14, 0x90, 0x91,                    // Caps Lock, Num Lock, Scroll Lock
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,  // their left and right forms
    0x5B, 0x5C, 0x5D,                    // the Windows keys and Menu, which a PC BIOS ignores
};
constexpr uint16_t VK_MENU = 0x12;

bool isModifier(uint16_t virtualKey) {
    for (uint16_t modifier : MODIFIER_KEYS)
        if (modifier == virtualKey) return true;
    return false;
}

// A character the BIOS gives with scan code 0: typed with Alt and the keypad.
KeystrokeWord keypadCharacter(char32_t character) {
    int code = cp437CodeFor(character);
    return code < 0 ? NO_WORD : static_cast<KeystrokeWord>(code);
}

}  // namespace

KeystrokeWord consoleKeyWord(const ConsoleKey& key) {
    if (!key.down) return key.virtualKey == VK_MENU && key.character != 0 ? keypadCharacter(key.character) : NO_WORD;
    if (isModifier(key.virtualKey)) return NO_WORD;
    auto scan = static_cast<uint8_t>(key.scanCode);
    bool gray = (key.controlState & STATE_ENHANCED_KEY) != 0;
    bool alt = (key.controlState & (STATE_LEFT_ALT | STATE_RIGHT_ALT)) != 0;
    bool ctrl = (key.controlState & (STATE_LEFT_CTRL | STATE_RIGHT_CTRL)) != 0;
    bool shift = (key.controlState & STATE_SHIFT) != 0;
    char16_t c = key.character;
    bool printable = c >= 0x20 && c != 0x7F;
    // Right Alt with Ctrl is AltGr when it types a character.
    bool altGr = (key.controlState & STATE_RIGHT_ALT) && ctrl && printable;
    if (printable && !gray && (altGr || (!alt && !ctrl))) {
        // What the layout made of the key, Caps Lock included.
        int code = cp437CodeFor(c);
        if (code < 0) return NO_WORD;
        return oldStyleWord(static_cast<KeystrokeWord>(scan << 8 | code));
    }
    auto modifiers = static_cast<uint8_t>((alt ? PC_ALT : 0) | (ctrl ? PC_CTRL : 0) | (shift ? PC_SHIFT : 0));
    return oldStyleWord(pcKeyWord(scan, gray, modifiers));
}
