/*
 * Keeps a grid of character codes and a cursor, changed as a teletype would. Both write functions
 * store characters through put, which advances the cursor and leaves a full line to lineFeed,
 * which scrolls at the bottom. A cursor that starts inside the grid thus stays inside it.
 */
#include "text_screen.h"

namespace {

constexpr uint8_t BLANK = 0x20;

void scrollUp(TextScreen& screen) {
    ++screen.scrolls;
    // Copying from the top down reads each row before it is overwritten.
    for (int r = 1; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLUMNS; ++c) screen.cells[r - 1][c] = screen.cells[r][c];
    for (int c = 0; c < SCREEN_COLUMNS; ++c) screen.cells[SCREEN_ROWS - 1][c] = BLANK;
}

void lineFeed(TextScreen& screen) {
    if (screen.row + 1 < SCREEN_ROWS) {
        ++screen.row;
    } else {
        scrollUp(screen);
    }
}

void put(TextScreen& screen, uint8_t code) {
    screen.cells[screen.row][screen.column] = code;
    // The wrap comes at once: filling row 24, column 79 scrolls, and that character ends up in row
    // 23.
    if (++screen.column == SCREEN_COLUMNS) {
        screen.column = 0;
        lineFeed(screen);
    }
}

}  // namespace

// The bell and scroll counts run on across a clear.
void screenClear(TextScreen& screen) {
    for (auto& line : screen.cells)
        for (uint8_t& cell : line) cell = BLANK;
    screen.row = 0;
    screen.column = 0;
}

void screenWrite(TextScreen& screen, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        auto code = static_cast<uint8_t>(text[i]);
        switch (code) {
            case '\r': screen.column = 0; break;
            case '\n': lineFeed(screen); break;
            case '\b':
                if (screen.column > 0) --screen.column;
                break;
            case '\a': ++screen.bells; break;
            default: put(screen, code);
        }
    }
}

void screenWriteGlyphs(TextScreen& screen, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) put(screen, static_cast<uint8_t>(text[i]));
}
