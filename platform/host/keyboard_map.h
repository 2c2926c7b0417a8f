// Terminal keys as the PC BIOS keyboard service reports them.
#pragma once

#include <termkey.h>

#include <cstdint>
#include <optional>

#include "../keyboard.h"

// How this terminal sends what a PC keyboard would.
struct TerminalKeyboard {
    uint8_t eraseByte;     // the byte the Backspace key sends: 0x7F or 0x08
    bool lineFeedIsEnter;  // the input is text, where a line feed ends a line
    bool rawBytes;         // bytes beyond ASCII are CP437 codes, not UTF-8
};

// A termkey reader for the terminal type term, fed by termkey_push_bytes:
// UTF-8 input unless rawBytes. Single control bytes are left out of what
// terminfo names as keys, so that Backspace and Ctrl-H can be told apart
// from the terminal's erase character.
TermKey* newKeyReader(const char* term, bool rawBytes);

// The word BIOS int 16h function 00h returns for the same key on a US PC
// keyboard, or nothing when that function gives no word for it (the key is
// then skipped, as the BIOS skips it).
std::optional<KeystrokeWord> biosWordFor(const TermKeyKey& key, const TerminalKeyboard& terminal);

// Function 00h's view of an extended keystroke word: the gray keys' E0
// marks cleared, and nothing for words the old keyboard could not make.
std::optional<KeystrokeWord> oldStyleWord(KeystrokeWord extended);
