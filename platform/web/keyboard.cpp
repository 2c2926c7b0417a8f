// Keys from the page's key events, already BIOS words.
#include "../keyboard.h"

#include "page_imports.h"

// The page is told what the key is for first: a phone's keyboard may be
// in the middle of a word, which a line follows as it goes and a single key
// waits for.
KeystrokeWord readKey(KeyKind kind) {
    pageKeyKind(kind == KeyKind::LINE ? 1 : 0);
    return static_cast<KeystrokeWord>(pageWaitKey());
}
