// The US PC keyboard as plain data: the keystroke words the BIOS makes of
// each key, by set-1 scan code. Every platform without a BIOS underneath
// turns its own key events into these words.
#pragma once

#include <cstdint>

#include "../keyboard.h"

constexpr KeystrokeWord NO_WORD = 0xFFFF;  // the BIOS makes no keystroke

enum PcModifier : uint8_t { PC_SHIFT = 1, PC_CTRL = 2, PC_ALT = 4 };

// The word the enhanced BIOS stores for the key with this scan code (gray: the key's
// E0-prefixed twin, as Windows' ENHANCED_KEY flag or KeyboardEvent.code tells it),
// with these modifiers (BIOS order: Alt, then Ctrl, then Shift); NO_WORD for none.
// The keypad's words are those with Num Lock off: with it on, Shift is turned
// round for the keypad's digit keys (pcNumLockTurnsShift).
KeystrokeWord pcKeyWord(uint8_t scan, bool gray, uint8_t modifiers);

// What int 16h function 00h makes of an enhanced word; NO_WORD when it gives none.
KeystrokeWord oldStyleWord(KeystrokeWord extended);

// Whether Num Lock turns Shift round for this key: the keypad's digits and
// its point, not their gray twins.
bool pcNumLockTurnsShift(uint8_t scan, bool gray);

// The main-block key that types a printable ASCII character (20h-7Eh) on a
// US keyboard with Caps Lock off: its scan code, and PC_SHIFT when Shift is
// held for it. scan is 0 when no key types it.
struct PcTypingKey {
    uint8_t scan;
    uint8_t modifiers;
};
PcTypingKey pcKeyTyping(char character);

// The scan codes of F1-F12.
constexpr uint8_t PC_FUNCTION_KEY_SCANS[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
