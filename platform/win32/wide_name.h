// Names between the program's CP437 bytes and Windows' UTF-16, through the
// project's own glyph table: a name shows on the console as the file is
// named, whatever the system's code pages.
#pragma once

#include <cstddef>

// Room for a converted name, the longest Windows takes: longer ones are
// refused.
constexpr size_t WIDE_NAME_SIZE = 32768;

// False when the name does not fit.
bool wideName(const char* name, wchar_t (&wide)[WIDE_NAME_SIZE]);

// Converts a command-line argument into room bytes at most, the zero
// included; a character CP437 has no code for becomes '?', which no file
// name holds. Returns the bytes used, the zero included; *typed, when
// given, is how many characters came before the first such '?'.
size_t cp437Argument(const wchar_t* argument, char* out, size_t room, size_t* typed = nullptr);

// The command line as Windows gives it, kept as typed: the arguments in
// CP437, as the program sees them on DOS, a null pointer after the last;
// *count of them.
const char* const* keepArguments(int argc, wchar_t** argv, int* count);

// The argument as typed when shown is one of those keepArguments gave,
// else nullptr.
const wchar_t* typedArgument(const char* shown);
