/*
 * Gathers the UTF-16 pieces of a VFAT long name from directory entries and compares the result
 * with a typed path part. takePiece fills the name from its tail to its head while waiting counts
 * down to 0. Only then can longNameBelongs tie it to an 8.3 entry by checksum. longNameMatches
 * does not repeat those tests, so it needs a name that has passed them.
 */
#include "long_name.h"

#if DGSETUP_DISK_IMAGES

#include "short_name.h"

void takePiece(LongName& name, const uint8_t* entry) {
    const uint32_t number = entry[LONG_SEQUENCE] & LONG_NUMBER_MASK;
    if (entry[LONG_SEQUENCE] & LONG_LAST_PIECE) {
        name.pieces = 0;
        if (number == 0 || number > LONG_NAME_PIECES) return;
        name.pieces = number;
        // Set to this piece's own number because the shared code below stores the piece and counts
        // it off: after piece 3, piece 2 is due.
        name.waiting = number;
        name.checksum = entry[LONG_CHECKSUM];
    } else if (name.pieces == 0 || number == 0 || number != name.waiting || entry[LONG_CHECKSUM] != name.checksum) {
        // DOS ignores a stray piece; what was gathered is no name any more.
        name.pieces = 0;
        return;
    }
    for (uint32_t i = 0; i < LONG_PIECE_CHARACTERS; ++i)
        name.characters[(number - 1) * LONG_PIECE_CHARACTERS + i] =
            static_cast<uint16_t>(readLe16(entry + LONG_CHARACTER_AT[i]));
    --name.waiting;
}

bool longNameBelongs(const LongName& name, const uint8_t* entry) {
    // A stray piece after a whole name leaves waiting at 0, so pieces has to be tested too.
    return name.pieces != 0 && name.waiting == 0 && name.checksum == shortNameChecksum(entry);
}

uint32_t foldCase(uint32_t c) {
    const bool even = (c & 1) == 0;
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xB5) return c;
    if (c == 0xB5) return 0x3BC;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // Latin Extended-A: pairs, upper case first.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return even ? c + 1 : c;
    // Here the odd code is the upper case: 0x139 folds to 0x13A, which stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return even ? c : c + 1;
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return 's';
    // Greek.
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    if (c == 0x3C2) return 0x3C3;
    // Cyrillic.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return even ? c + 1 : c;
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return even ? c : c + 1;
    return c;
}

bool longNameMatches(const LongName& name, const char* part, size_t length) {
    const uint32_t count = name.pieces * LONG_PIECE_CHARACTERS;
    size_t at = 0;
    // A name that fills its last piece has no closing 0, so count must end the loop too.
    for (uint32_t i = 0; i < count && name.characters[i] != 0; ++i) {
        uint32_t code = name.characters[i];
        // A surrogate pair becomes one character: 0xD83D 0xDE00 gives 0x1F600. A lone half is
        // compared as it is.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && name.characters[i + 1] >= 0xDC00 &&
            name.characters[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (name.characters[++i] - 0xDC00);
        if (at >= length) return false;
        const uint32_t typed = nextCharacter(part, length, &at);
        if ((typed & RAW_BYTE) || foldCase(typed) != foldCase(code)) return false;
    }
    // A typed part longer than the name fails here.
    return at == length;
}

#endif
