// Keys that do not come from a terminal or a console (a pipe, a file): one
// rule on every platform. A byte is a key: Enter is CR, LF or CR LF (the
// line ends of text files), Backspace is DEL, Esc is ESC, Tab is TAB;
// other control bytes are Ctrl and the key that types them, printable
// ASCII the US key that types it, and bytes above 7Fh CP437 characters
// typed with Alt and the keypad. Escape sequences and UTF-8 belong to a
// terminal: from a pipe, ESC [ A is Esc, [ and A.
#pragma once

#include <cstdint>

#include "pc_keyboard.h"

struct ByteKeys {
    bool afterCarriageReturn = false;
};

// The word for one byte, which the bytes before it may change; NO_WORD
// when it gives none (the LF of a CR LF, a byte no key types).
KeystrokeWord byteKeyWord(ByteKeys& keys, uint8_t byte);
