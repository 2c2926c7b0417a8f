// 8.3 names as DOS keeps them in directory entries: CP437 bytes, upper case.
#pragma once

#include <cstddef>
#include <cstdint>

// The 8.3 name as DOS shows it, NAME.EXT (an E5 stood for by 05 restored);
// its length.
constexpr size_t SHORT_NAME_TEXT_SIZE = 13;
size_t shortNameOf(const uint8_t* entry, char (&name)[SHORT_NAME_TEXT_SIZE]);

// Whether a typed path part (UTF-8; a byte that is no UTF-8 taken as the
// CP437 byte it is) names the entry's 8.3 name: each character turned into
// CP437 and both sides upper-cased by CP437's own pairs of letters.
bool shortNameMatches(const uint8_t* entry, const char* part, size_t length);

// Whether the entry's 11 name bytes are those given (NAMEEXT padded),
// letters case-blind.
bool hasShortName(const uint8_t* entry, const char* elevenBytes);

// The checksum a long name's pieces carry of the 8.3 name they belong to.
uint8_t shortNameChecksum(const uint8_t* entry);

// A Unicode character as CP437 has it, or -1.
int cp437Of(uint32_t code);
// A CP437 byte upper-cased: ASCII letters and the letters CP437 holds in
// both cases.
uint8_t cp437Upper(uint8_t code);

// The next character of UTF-8 text at *at (advanced); a byte that starts no
// valid sequence is returned as itself, over 0x7F marked by bit 31.
constexpr uint32_t RAW_BYTE = 0x80000000u;
uint32_t nextCharacter(const char* text, size_t length, size_t* at);
