// Both streams go to the one text screen, as on the PC console.
#include "../console.h"

#include "page_imports.h"
#include "page_state.h"

TextScreen pageScreen;

// The screen takes every byte: nothing here can fail.
bool writeText(Stream, const char* text, size_t length) {
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        screenWrite(pageScreen, text + start, i - start);
        screenWrite(pageScreen, "\r\n", 2);
        start = i + 1;
    }
    screenWrite(pageScreen, text + start, length - start);
    pageScreenChanged();
    return true;
}

bool writeGlyphs(Stream, const char* text, size_t length) {
    screenWriteGlyphs(pageScreen, text, length);
    pageScreenChanged();
    return true;
}
