// The host terminal as a PC console: what main sets up around the program.
#pragma once

#include <cstdint>

// Chooses, stream by stream, whether bytes are shown as CP437 glyphs: only
// on a terminal whose locale speaks UTF-8.
void consoleStart(bool utf8Locale);

// Puts the keyboard in raw mode (when standard input is a terminal) and
// installs the signal handlers that put it back.
void terminalStart(bool utf8Locale);

// Puts the terminal back as it was found. Safe to call more than once.
void terminalRestore();

// The Unicode character CP437 shows for code (code 0 shows as a blank).
char32_t cp437Glyph(uint8_t code);

// The CP437 code of a character, or -1 when CP437 has none (the blank
// gives 0x20, never 0).
int cp437CodeFor(char32_t glyph);
