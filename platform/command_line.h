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

// How a name the user gave is shown in messages: as typed where the file
// system tells case apart (Linux), where an upper-cased name would be
// another file; upper-cased where names are case-blind (DOS, Windows, the
// page), as DOS programs show them. The build says which (DGSETUP_NAMES_AS_TYPED).
#ifdef DGSETUP_NAMES_AS_TYPED
constexpr bool NAMES_AS_TYPED = true;
#else
constexpr bool NAMES_AS_TYPED = false;
#endif

// Whether DGSETUP refuses a command line of two or more words, where a
// shell may expand one wildcard into many names (Linux, Windows), rather
// than ignore them and open DIMGUARD.COM, as DOS batch files expect
// (DGSETUP_ONE_NAME_ONLY).
#ifdef DGSETUP_ONE_NAME_ONLY
constexpr bool ONE_NAME_ONLY = true;
#else
constexpr bool ONE_NAME_ONLY = false;
#endif
