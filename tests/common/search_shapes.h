// Files the record search must get through at the read's speed: ordinary
// random bytes, and contents made to look like the signature everywhere,
// each byte a function of its file offset alone so a file of any size can be
// made piece by piece. The benchmark times them; the tests and the fuzzer's
// seeds check the search on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/record_search.h"
#include "storage/settings_record.h"

enum class SearchShape {
    RANDOM,                // random bytes
    PREFIX_EVERY_48,       // the signature's first 48 characters over and over
    PREFIX_EVERY_49,       // the same, and a byte between them that starts none
    PAIRS_HELD_TWICE,      // random, but each pair the search samples one the signature holds twice
    ONE_BYTE,              // one byte throughout, which descrambles to each character in turn
    NEAR_MISSES_AT_RANDOM  // signatures with one byte wrong, or random bytes, 49 at a time by chance
};

struct SearchShapeInfo {
    SearchShape shape;
    const char* name;
};

inline constexpr SearchShapeInfo SEARCH_SHAPES[] = {
    {SearchShape::RANDOM, "random"},
    {SearchShape::PREFIX_EVERY_48, "prefix-every-48"},
    {SearchShape::PREFIX_EVERY_49, "prefix-every-49"},
    {SearchShape::PAIRS_HELD_TWICE, "pairs-held-twice"},
    {SearchShape::ONE_BYTE, "one-byte"},
    {SearchShape::NEAR_MISSES_AT_RANDOM, "near-misses-at-random"},
};

// A random 64-bit value for each offset and salt.
inline uint64_t shapeHash(uint64_t offset, uint64_t salt) {
    uint64_t z = offset * 0x9E3779B97F4A7C15u + salt * 0xD1B54A32D192ED03u + 1;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The byte stored at a file offset that descrambles to plain.
inline uint8_t storedAs(uint8_t plain, uint64_t offset) {
    return static_cast<uint8_t>(plain ^ static_cast<uint8_t>(offset - RESIDENT_DISPLACEMENT) ^ SCRAMBLE_KEY);
}

// The pairs the signature holds twice, by where their first lies.
inline constexpr uint8_t PAIRS_TWICE_AT[] = {23, 25, 26, 27, 28};  // an, ki, in, ng, "g "

// The byte of the shape at a file offset; salt varies the random ones.
inline uint8_t shapeByte(SearchShape shape, uint64_t offset, uint64_t salt = 0) {
    const uint8_t random = static_cast<uint8_t>(shapeHash(offset, salt));
    switch (shape) {
        case SearchShape::RANDOM: return random;
        case SearchShape::PREFIX_EVERY_48:
            return storedAs(static_cast<uint8_t>(SIGNATURE_TEXT[offset % (SIGNATURE_LENGTH - 1)]), offset);
        case SearchShape::PREFIX_EVERY_49: {
            uint64_t at = offset % SIGNATURE_LENGTH;
            return storedAs(at + 1 < SIGNATURE_LENGTH ? static_cast<uint8_t>(SIGNATURE_TEXT[at]) : '#', offset);
        }
        case SearchShape::PAIRS_HELD_TWICE: {
            // The search samples the pairs at 47 + 48k.
            uint64_t sample = (offset + 1) / (SIGNATURE_LENGTH - 1) * (SIGNATURE_LENGTH - 1) - 1;
            if (offset + 1 < SIGNATURE_LENGTH - 1 || offset > sample + 1) return random;
            uint32_t j = PAIRS_TWICE_AT[shapeHash(sample, salt + 1) % sizeof PAIRS_TWICE_AT];
            return storedAs(static_cast<uint8_t>(SIGNATURE_TEXT[j + (offset - sample)]), offset);
        }
        case SearchShape::ONE_BYTE: return storedAs('n', 0);
        case SearchShape::NEAR_MISSES_AT_RANDOM: {
            uint64_t window = offset / SIGNATURE_LENGTH, at = offset % SIGNATURE_LENGTH;
            uint64_t pick = shapeHash(window, salt + 2);
            if (pick & 1) return random;
            uint8_t plain = static_cast<uint8_t>(SIGNATURE_TEXT[at]);
            if ((pick >> 8) % SIGNATURE_LENGTH == at) plain = static_cast<uint8_t>(plain ^ 0x20);
            return storedAs(plain, offset);
        }
    }
    return random;
}

// size bytes of the shape from a file offset on.
inline void fillShape(SearchShape shape, uint8_t* bytes, size_t size, uint64_t offset, uint64_t salt = 0) {
    for (size_t i = 0; i < size; ++i) bytes[i] = shapeByte(shape, offset + i, salt);
}
