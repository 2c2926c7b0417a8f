// Formatted text on the console: the few conversions our programs' texts
// use. Portable: it needs nothing but writeText.
#pragma once

#include <cstddef>

#include "console.h"

// format knows %d and %X with an optional width, padded with blanks (%2d)
// or zeros (%04X), %c (any byte, 0 included), %s, %-s (a name: each byte
// its glyph, through writeGlyphs) and %%. Returns whether every byte went
// out.
bool printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one way failures are reported: one message on the error stream, which
// ends in a bell.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Says that output a reader asked for did not go out whole (a full disk, a
// reader gone from the pipe): what is "help text", "version" or "settings
// listing". The caller ends with STATUS_FAILED.
void reportNotWritten(const char* what);

// a to z become A to Z; nothing else changes. Inline: the record's own
// code uses it without the console.
inline char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The number of characters before text's terminating zero.
size_t textLength(const char* text);

// A text named in a message: its first length characters, cut to max and
// "..." added when longer, then a terminating zero (shown holds max + 4).
void cutForMessage(char* shown, const char* text, size_t length, size_t max);
