// What the user typed on the command line, as the platform knows it.
#pragma once

#include <cstddef>
#include <cstdint>

// How many of the leading characters of argument, one of those the
// program's entry was given, are the user's own typing: a platform that put
// '?' for a character it can not show counts up to there, and a name picked
// rather than typed counts none. Where every argument is typed as shown,
// SIZE_MAX.
#ifdef DGSETUP_TYPED_AS_SHOWN
// The build says every argument is typed as shown: a constant, no call.
constexpr size_t typedLength(const char*) { return SIZE_MAX; }
#else
size_t typedLength(const char* argument);
#endif
