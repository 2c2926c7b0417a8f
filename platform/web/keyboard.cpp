// Keys from the page's key events, already BIOS words.
#include "../keyboard.h"

#include "page_imports.h"

KeystrokeWord readKey() { return static_cast<KeystrokeWord>(pageWaitKey()); }
