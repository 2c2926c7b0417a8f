// Formatted text on the console: the few conversions our programs' texts
// use. Portable: it needs nothing but writeText.
#pragma once

#include <cstddef>

#include "console.h"

// format knows %d and %X with an optional width, padded with blanks (%2d)
// or zeros (%04X), %c (any byte, 0 included), %s and %%. Returns whether
// every byte went out.
bool printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one way failures are reported: one message on the error stream, which
// ends in a bell.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// a to z become A to Z; nothing else changes.
char upperCase(char c);
