// Code page 437, the PC console's character set, as Unicode: for consoles
// that show text in Unicode and keyboards that type it.
#pragma once

#include <cstdint>

// The Unicode character CP437 shows for code (code 0 shows as a blank).
char32_t cp437Glyph(uint8_t code);

// The CP437 code of a character, or -1 when CP437 has none (the blank
// gives 0x20, never 0).
int cp437CodeFor(char32_t glyph);
