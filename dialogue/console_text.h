// Formatted text on the console: the few conversions the program's texts use.
#pragma once

#include <cstddef>

#include "../platform/console.h"

// format knows %d with an optional width (%2d), %c (any byte, 0 included),
// %s and %%.
void printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one way failures are reported: one message on the error stream, which
// ends in a bell.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// a to z become A to Z; nothing else changes.
char upperCase(char c);
