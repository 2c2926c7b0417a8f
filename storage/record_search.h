// Where the settings record lies in DIMGUARD's file, how it is scrambled
// there, and the search for its signature in the file's bytes as they stream by.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef DGSETUP_SCRAMBLE_KEY
#error "DGSETUP_SCRAMBLE_KEY (DIMGUARD's 8-bit scramble key) is a build setting"
#endif
constexpr uint8_t SCRAMBLE_KEY = DGSETUP_SCRAMBLE_KEY;
static_assert(DGSETUP_SCRAMBLE_KEY >= 0 && DGSETUP_SCRAMBLE_KEY < 0x100, "the scramble key is 8 bits");

#ifndef DGSETUP_SAMPLED_SEARCH
#error "DGSETUP_SAMPLED_SEARCH (1 where the build has room for the sampled search's tables) is a build setting"
#endif
// Whether the signature search skips ahead by looking at one byte pair in
// 48 (about 2 KiB of tables); without, it goes byte by byte.
constexpr bool SAMPLED_SEARCH = DGSETUP_SAMPLED_SEARCH;

// A record at file offset p sits at p - RESIDENT_DISPLACEMENT in DIMGUARD's
// resident image; the scramble runs on that resident offset.
constexpr int32_t RESIDENT_DISPLACEMENT = 174;
constexpr int32_t NOT_FOUND = -1;

// The signature search over a stream of file bytes, block by block.
struct SignatureSearch {
    uint32_t position;  // file offset of the next byte to come
    uint32_t matched;   // signature characters matched so far
};

// Feeds the next length bytes of the file. Returns the file offset of the
// first complete signature, or NOT_FOUND when none is complete yet.
int32_t searchBlock(SignatureSearch& search, const uint8_t* data, size_t length);
