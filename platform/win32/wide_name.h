// Names between the program's CP437 bytes and Windows' UTF-16, through the
// project's own glyph table: a name shows on the console as the file is
// named, whatever the system's code pages.
#pragma once

#include <cstddef>

// Room for a converted name: longer ones are refused.
constexpr size_t WIDE_NAME_SIZE = 260;

// False when the name does not fit.
bool wideName(const char* name, wchar_t (&wide)[WIDE_NAME_SIZE]);

// Converts a command-line argument into room bytes at most, the zero
// included; a character CP437 has no code for becomes '?', which no file
// name holds. Returns the bytes used, the zero included.
size_t cp437Argument(const wchar_t* argument, char* out, size_t room);
