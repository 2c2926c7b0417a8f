// VFAT long names: gathered from the long-name entries before an 8.3
// entry, and matched case-blind against a typed path part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk_layout.h"

constexpr uint32_t LONG_NAME_PIECES = 20;  // 20 x 13 characters: 260, the longest name

// The pieces come last first, each numbered and carrying the checksum of
// the 8.3 name.
struct LongName {
    uint16_t characters[LONG_NAME_PIECES * LONG_PIECE_CHARACTERS];
    uint32_t pieces;   // 0: none under way
    uint32_t waiting;  // the number of the piece that must come next
    uint8_t checksum;
};

// Takes one long-name entry; a piece out of order, numbered 0 or past 20,
// or with another checksum drops what was gathered.
void takePiece(LongName& name, const uint8_t* entry);

// Whether a whole long name, gathered right before the 8.3 entry, belongs
// to it (its checksum).
bool longNameBelongs(const LongName& name, const uint8_t* entry);

// The long name against a typed path part (UTF-8), case-blind by Unicode's
// simple case folding (Latin, Greek and Cyrillic letters).
bool longNameMatches(const LongName& name, const char* part, size_t length);

// Unicode's simple case folding of one character, for the scripts above;
// others stay as they are.
uint32_t foldCase(uint32_t code);
