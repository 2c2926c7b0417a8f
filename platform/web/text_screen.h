// The PC's 80x25 text screen as the BIOS teletype writes it: what the page
// shows as text.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

struct TextScreen {
    uint8_t cells[SCREEN_ROWS][SCREEN_COLUMNS];  // CP437 codes; 0x20 where nothing was written
    uint8_t row;
    uint8_t column;
    uint32_t bells;    // bells rung so far
    uint32_t scrolls;  // lines scrolled off the top so far: where a row written before now is
};

// Blank, the cursor at the top left.
void screenClear(TextScreen& screen);

// Writes bytes as int 10h function 0Eh does: CR to column 0, LF one row
// down, BS one column left (erasing nothing), BEL rings, anything else is
// put at the cursor; past the last column the cursor wraps, and past the
// last row the screen scrolls up.
void screenWrite(TextScreen& screen, const char* text, size_t length);

// Puts each byte at the cursor as its glyph, CR, LF, BS and BEL too.
void screenWriteGlyphs(TextScreen& screen, const char* text, size_t length);
