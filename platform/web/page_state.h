// The state the page's script reads: the screen and the picked file's name.
#pragma once

#include <cstddef>

#include "text_screen.h"

extern TextScreen pageScreen;

// The picked file's name, CP437, zero-terminated; set by the page before start.
constexpr size_t PAGE_NAME_SIZE = 256;
extern char pageFileName[PAGE_NAME_SIZE];
// The target inside it when the picked file is a disk image ([N:]PATH,
// CP437, zero-terminated), set by the page before start; empty for the
// file itself.
extern char pageInsidePath[PAGE_NAME_SIZE];
// The name the program is given: the picked file's, or IMAGE::[N:]PATH.
constexpr size_t PAGE_TARGET_SIZE = 2 * PAGE_NAME_SIZE + 2;
extern char pageTargetName[PAGE_TARGET_SIZE];

// While the page lists the DIMGUARD.COM files of an image, what the
// program prints goes here, not to the screen: one name a line, or the
// two lines of the refusal.
constexpr size_t PAGE_LISTING_SIZE = 65536;
struct PageListing {
    bool capturing;
    size_t length;  // PAGE_LISTING_SIZE when the list was cut
    char text[PAGE_LISTING_SIZE];
};
extern PageListing pageListing;
