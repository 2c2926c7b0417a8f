// The PC keyboard's keys for the characters a command line can name them by.
#pragma once

#include <cstdint>

#include "../platform/keyboard.h"

// The scan code of the main-block key that types c (digits, letters in either
// case), or 0 when no such key is known here.
uint8_t scanCodeOf(char c);

// The word a letter key gives with Caps Lock on: its scan code high, the
// upper-case letter low, as the default hotkeys are stored. 0 for a
// character that is no letter.
KeystrokeWord capitalLetterWord(char c);
