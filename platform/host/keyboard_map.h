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

// The word BIOS int 16h function 00h returns for the same key on a US PC
// keyboard, or nothing when that function gives no word for it (the key is
// then skipped, as the BIOS skips it). Whatever key holds, a type or symbol
// termkey does not know included, is no key.
std::optional<KeystrokeWord> biosWordFor(const TermKeyKey& key, const TerminalKeyboard& terminal);
