// Both streams go to the one text screen, as on the PC console; while the
// page lists an image's files, to the page's listing instead.
#include "../console.h"

#include "page_imports.h"
#include "page_state.h"

TextScreen pageScreen;
PageListing pageListing;

namespace {

// Lines as the program writes them; a list that does not fit is cut, and
// says so by its length.
bool addToListing(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (pageListing.length == PAGE_LISTING_SIZE) return false;
        pageListing.text[pageListing.length++] = text[i];
    }
    return true;
}

}  // namespace

// The screen takes every byte: nothing here can fail.
bool writeText(Stream, const char* text, size_t length) {
    if (pageListing.capturing) return addToListing(text, length);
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
    if (pageListing.capturing) return addToListing(text, length);
    screenWriteGlyphs(pageScreen, text, length);
    pageScreenChanged();
    return true;
}
