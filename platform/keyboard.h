// Keyboard services: BIOS-style keystrokes and DOS-style line input.
#pragma once

#include <cstddef>
#include <cstdint>

// A keystroke as the BIOS keyboard service returns it: scan code in the
// high byte, character code in the low byte.
using KeystrokeWord = uint16_t;

// The keys the dialogues and the line input treat by name, as the BIOS gives them.
constexpr KeystrokeWord KEY_ESC = 0x011B;
constexpr KeystrokeWord KEY_ENTER = 0x1C0D;
constexpr KeystrokeWord KEY_BACKSPACE = 0x0E08;

// What the key waited for is part of: a line being typed (the delay, the
// password), where Backspace takes back a character, or a single key that
// decides (a menu, a hotkey). Only a keyboard that composes words before
// they are typed (a phone's) needs to know.
enum class KeyKind : uint8_t { SINGLE, LINE };

// Waits for one keystroke and returns it whole; echoes nothing. Ctrl-Break
// and Ctrl-C do not end the program here. When the keyboard can give no more
// keys (input closed), the platform ends the program itself.
KeystrokeWord readKey(KeyKind kind = KeyKind::SINGLE);

// Reads one line the way DOS buffered input does: echo as typed, Backspace
// editing, a character beyond max refused with a bell, Enter echoes a
// carriage return only. Ctrl-C ends the program. Stores at most max
// characters and a terminating zero in line (room for max + 1 bytes) and
// returns the number of characters.
size_t readLine(char* line, size_t max);
