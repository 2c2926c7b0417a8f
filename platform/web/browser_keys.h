// Browser key events as the PC BIOS keyboard service reports them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../keyboard.h"

// What a keydown event says besides its code and key.
enum BrowserModifier : uint8_t {
    BROWSER_SHIFT = 1,
    BROWSER_CTRL = 2,
    BROWSER_ALT = 4,
    BROWSER_ALT_GRAPH = 8,  // the layout's AltGr: the key types its character
    BROWSER_NUM_LOCK = 16,  // Num Lock is on: Shift turns the keypad's digits back into cursor keys
};

// A key of the US PC keyboard by its KeyboardEvent.code.
struct BrowserKey {
    const char* code;
    uint8_t scan;  // set-1 scan code
    bool gray;     // the E0-prefixed twin of that scan code
};

// Every key the table knows, for tests to walk.
extern const BrowserKey BROWSER_KEYS[];
extern const size_t BROWSER_KEY_COUNT;

// The key with this code (codeLength bytes, not terminated), or nullptr.
const BrowserKey* browserKeyOf(const char* code, size_t codeLength);

// The word int 16h function 00h returns for a keydown, or NO_WORD when it
// gives none. The scan code comes from code; Alt and Ctrl make the US
// keyboard's words for it; otherwise character (KeyboardEvent.key when it
// is one character, else 0) is the character, when CP437 has it, so the
// user's layout and Caps Lock are followed.
KeystrokeWord browserKeyWord(const char* code, size_t codeLength, char32_t character, uint8_t modifiers);

// The word for a character a touch keyboard inserted as text (it sends no
// key codes): the word of the US key that types it, Shift held where the
// key needs it, as from a PC keyboard; a character no US key types comes
// with scan code 0; NO_WORD when CP437 lacks it.
KeystrokeWord browserTextWord(char32_t character);
