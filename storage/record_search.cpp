#include "record_search.h"

#include "settings_record.h"

namespace {

// The scramble term of the byte at file offset p is (p + FILE_TO_SCRAMBLE)
// mod 256, the low byte of its resident offset.
constexpr uint32_t FILE_TO_SCRAMBLE = 256 - RESIDENT_DISPLACEMENT;

// Where to go on in the signature after a mismatch at each matched count
// (classic prefix function), so a byte that breaks a partial match can
// still start the next one.
struct FallbackTable {
    uint8_t next[SIGNATURE_LENGTH];
};

constexpr FallbackTable makeFallbackTable() {
    FallbackTable table{};
    uint32_t k = 0;
    table.next[0] = 0;
    for (uint32_t i = 1; i < SIGNATURE_LENGTH; ++i) {
        while (k > 0 && SIGNATURE_TEXT[i] != SIGNATURE_TEXT[k]) k = table.next[k - 1];
        if (SIGNATURE_TEXT[i] == SIGNATURE_TEXT[k]) ++k;
        table.next[i] = static_cast<uint8_t>(k);
    }
    return table;
}

constexpr FallbackTable FALLBACK = makeFallbackTable();

inline char descrambled(uint8_t stored, uint32_t fileOffset) {
    return static_cast<char>(stored ^ static_cast<uint8_t>(fileOffset + FILE_TO_SCRAMBLE) ^ SCRAMBLE_KEY);
}

// The sampled scan: every signature lies over one of the byte pairs at file
// offsets q, q + 1 with q = SAMPLE_FIRST + k * SAMPLE_STEP: a signature at
// q - j holds it as its pair j (characters j and j + 1), 0 <= j < 48.
// Looking at those pairs only, made plain and looked up among the
// signature's own, tells which starts can hold a signature at all; only
// those are compared, many bytes at a time.
constexpr uint32_t SAMPLE_STEP = SIGNATURE_LENGTH - 1;  // the pairs a signature holds
constexpr uint32_t SAMPLE_FIRST = SAMPLE_STEP - 1;      // the last pair of a signature at 0
// Sample points looked at before one branch: 16 of them span 768 bytes, a
// whole number of scramble cycles, so each keeps its scramble word.
constexpr uint32_t POINTS_A_STEP = 16;
static_assert(POINTS_A_STEP * SAMPLE_STEP % 256 == 0);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are compared as little-endian loads");

// The signature's pairs by a perfect hash of the plain pair: a pair found
// at its slot is one of the signature's, and the slot says where in the
// signature it lies. A pair the signature holds twice (blanking, locking)
// lies at two places, told apart by one character a few bytes before it:
// so a sample point has at most one start worth comparing.
constexpr uint32_t SLOT_BITS = 8;
struct PairSlot {
    uint16_t pair;   // plain, little-endian; one that hashes elsewhere when the slot is free
    uint8_t first;   // where the pair lies in the signature, its earlier start
    uint8_t second;  // its other place, or first again
    uint8_t back;    // the character back from the pair that tells them apart
    char atFirst;    // that character where the pair lies at first
};

constexpr uint16_t signaturePair(uint32_t j) {
    return static_cast<uint16_t>(static_cast<uint8_t>(SIGNATURE_TEXT[j]) | static_cast<uint8_t>(SIGNATURE_TEXT[j + 1])
                                                                               << 8);
}

constexpr uint32_t slotOf(uint32_t pair, uint32_t multiplier) { return (pair * multiplier) >> (32 - SLOT_BITS); }

// The first multiplier of a fixed sequence that gives every pair a slot of
// its own.
constexpr uint32_t findMultiplier() {
    uint32_t multiplier = 0x9E3779B1u;
    for (;; multiplier += 0x6A09E668u) {
        bool taken[1u << SLOT_BITS] = {};
        bool clash = false;
        for (uint32_t j = 0; j < SAMPLE_STEP && !clash; ++j) {
            uint32_t slot = slotOf(signaturePair(j), multiplier | 1);
            bool earlier = false;
            for (uint32_t i = 0; i < j; ++i) earlier = earlier || signaturePair(i) == signaturePair(j);
            if (earlier) continue;
            clash = taken[slot];
            taken[slot] = true;
        }
        if (!clash) return multiplier | 1;
    }
}

constexpr uint32_t PAIR_MULTIPLIER = findMultiplier();

struct SampleTables {
    // By the scramble term of q: what the stored bytes at q, q + 1 are XORed
    // with, as one little-endian word.
    uint16_t scrambleWord[256];
    PairSlot slots[1u << SLOT_BITS];
};

constexpr SampleTables makeSampleTables() {
    SampleTables tables{};
    for (uint32_t t = 0; t < 256; ++t)
        tables.scrambleWord[t] = static_cast<uint16_t>((t ^ SCRAMBLE_KEY) | (((t + 1) & 0xFF) ^ SCRAMBLE_KEY) << 8);
    // A free slot holds a pair that has a slot of its own elsewhere: the pair
    // 0, and at 0, where the pair 0 would go, the first.
    tables.slots[0].pair = signaturePair(0);
    bool taken[1u << SLOT_BITS] = {};
    for (uint32_t j = 0; j < SAMPLE_STEP; ++j) {
        uint32_t at = slotOf(signaturePair(j), PAIR_MULTIPLIER);
        PairSlot& slot = tables.slots[at];
        if (!taken[at]) {
            taken[at] = true;
            slot = {signaturePair(j), static_cast<uint8_t>(j), static_cast<uint8_t>(j), 0, SIGNATURE_TEXT[j]};
            continue;
        }
        uint32_t back = 1;
        while (SIGNATURE_TEXT[slot.first - back] == SIGNATURE_TEXT[j - back]) ++back;
        slot.second = static_cast<uint8_t>(j);
        slot.back = static_cast<uint8_t>(back);
        slot.atFirst = SIGNATURE_TEXT[slot.first - back];
    }
    return tables;
}

constexpr SampleTables SAMPLES = makeSampleTables();

constexpr bool noPairThrice() {
    for (uint32_t j = 0; j < SAMPLE_STEP; ++j) {
        uint32_t times = 0;
        for (uint32_t i = 0; i < SAMPLE_STEP; ++i) times += signaturePair(i) == signaturePair(j);
        if (times > 2) return false;
    }
    return true;
}
static_assert(noPairThrice(), "a slot holds two places of a pair at most");

// The plain pair at p, p + 1 as a little-endian word.
inline uint32_t plainPair(const uint8_t* p, uint32_t scrambleWord) {
    uint16_t stored;
    __builtin_memcpy(&stored, p, sizeof stored);
    return stored ^ scrambleWord;
}

inline const PairSlot& slotFor(uint32_t plain) { return SAMPLES.slots[slotOf(plain, PAIR_MULTIPLIER)]; }

// The signature compared a word at a time, without a branch: 16 bytes
// where the processor has such vectors, else 8; the words cover all but
// its last byte, which is compared alone. Each stored byte XOR the key XOR
// its plain character is its scramble term: the start's term plus its
// distance from the start, mod 256.
// DGSETUP_SEARCH_IN_WORDS: 8 bytes even where vectors are at hand, so a
// test build on such a processor runs the page's way too.
#if defined(__SSE2__) && !defined(DGSETUP_SEARCH_IN_WORDS)
#define DGSETUP_SEARCH_IN_VECTORS 1
constexpr uint32_t WORD_BYTES = 16;
#else
constexpr uint32_t WORD_BYTES = 8;
#endif
constexpr uint32_t WORDS = (SIGNATURE_LENGTH - 1) / WORD_BYTES;
static_assert(WORDS * WORD_BYTES + 1 == SIGNATURE_LENGTH);
constexpr uint32_t wordAt(uint32_t k) { return WORD_BYTES * k; }
constexpr uint32_t LAST = SIGNATURE_LENGTH - 1;

// The scramble term of the byte at a file offset (its low 8 bits).
constexpr uint32_t termOf(uint32_t fileOffset) { return fileOffset + FILE_TO_SCRAMBLE; }

// Nonzero unless the last byte is the signature's, term: the start's.
inline uint32_t lastDiffers(const uint8_t* data, uint32_t at, uint32_t term) {
    return static_cast<uint8_t>(data[at + LAST] ^ (term + LAST) ^ static_cast<uint8_t>(SIGNATURE_TEXT[LAST]) ^
                                SCRAMBLE_KEY);
}

struct SignatureWords {
    uint8_t text[WORDS][WORD_BYTES];    // the signature's bytes there, XORed with the key
    uint8_t offset[WORDS][WORD_BYTES];  // each byte's distance from the start, 0 ... 48
};

constexpr SignatureWords makeSignatureWords() {
    SignatureWords words{};
    for (uint32_t k = 0; k < WORDS; ++k)
        for (uint32_t b = 0; b < WORD_BYTES; ++b) {
            uint32_t at = wordAt(k) + b;
            words.text[k][b] = static_cast<uint8_t>(static_cast<uint8_t>(SIGNATURE_TEXT[at]) ^ SCRAMBLE_KEY);
            words.offset[k][b] = static_cast<uint8_t>(at);
        }
    return words;
}

constexpr SignatureWords SIGNATURE_WORDS = makeSignatureWords();

#if defined(DGSETUP_SEARCH_IN_VECTORS)
typedef uint8_t Lanes __attribute__((vector_size(WORD_BYTES)));

inline Lanes lanesAt(const uint8_t* bytes) {
    Lanes lanes;
    __builtin_memcpy(&lanes, bytes, sizeof lanes);
    return lanes;
}

// Whether the signature lies at data[at], whose scramble term is term.
inline bool signatureAt(const uint8_t* data, uint32_t at, uint32_t term) {
    const Lanes terms = Lanes{} + static_cast<uint8_t>(term);
    Lanes differ{};
#pragma GCC unroll 3
    for (uint32_t k = 0; k < WORDS; ++k)
        differ |= lanesAt(data + at + wordAt(k)) ^ lanesAt(SIGNATURE_WORDS.text[k]) ^
                  (lanesAt(SIGNATURE_WORDS.offset[k]) + terms);
    uint64_t halves[2];
    __builtin_memcpy(halves, &differ, sizeof halves);
    return (halves[0] | halves[1] | lastDiffers(data, at, term)) == 0;
}
#else
constexpr uint64_t ONES = 0x0101010101010101u;

inline uint64_t wordOf(const uint8_t* bytes) {
    uint64_t word;
    __builtin_memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether the signature lies at data[at], whose scramble term is term. The
// term is added to each distance byte by byte without a carry: its low 7
// bits by adding (each distance is below 128), its top bit by XOR.
inline bool signatureAt(const uint8_t* data, uint32_t at, uint32_t term) {
    const uint64_t terms = (term & 0xFF) * ONES;
    const uint64_t low = terms & (ONES * 0x7F), high = terms & (ONES * 0x80);
    uint64_t differ = lastDiffers(data, at, term);
#pragma GCC unroll 6
    for (uint32_t k = 0; k < WORDS; ++k)
        differ |= wordOf(data + at + wordAt(k)) ^ wordOf(SIGNATURE_WORDS.text[k]) ^
                  ((low + wordOf(SIGNATURE_WORDS.offset[k])) ^ high);
    return differ == 0;
}
#endif

constexpr uint32_t NO_START = 0xFFFFFFFF;

// Where in the signature the sample point q lies if one lies over it: of
// its plain pair's places, the only one or the one whose telling character
// the bytes hold (term: q's scramble term). q - 47 must lie in the block.
inline uint32_t placeAt(const uint8_t* data, uint32_t q, uint32_t term, const PairSlot& slot) {
    uint8_t told = static_cast<uint8_t>(data[q - slot.back] ^ (term - slot.back) ^ SCRAMBLE_KEY);
    // As a mask, not a branch: the content decides it.
    uint32_t atFirst = 0u - static_cast<uint32_t>(told == static_cast<uint8_t>(slot.atFirst));
    return slot.second ^ ((slot.first ^ slot.second) & atFirst);
}

// The sample point q where some of its starts lie outside from..lastStart:
// each of its pair's places compared that is inside.
uint32_t signatureNearEdge(const uint8_t* data, uint32_t start, uint32_t q, uint32_t from, uint32_t lastStart) {
    uint32_t plain = plainPair(data + q, SAMPLES.scrambleWord[termOf(start + q) & 0xFF]);
    const PairSlot& slot = slotFor(plain);
    if (slot.pair != plain) return NO_START;
    const uint32_t places[] = {slot.first, slot.second};
    for (uint32_t j : places)
        if (q >= from + j && q - j <= lastStart && signatureAt(data, q - j, termOf(start + q - j))) return q - j;
    return NO_START;
}

// From data[from] on, where the search has nothing under way: the first
// index at which a signature starts and lies whole in the block, or, with
// none there, the first start whose signature would run past the block's
// end, from which the byte-by-byte search goes on into the next block.
// start: the file offset of data[0]. Not called where the build keeps the
// byte loop (DOS).
//
// Each sample point costs a look-up, and in a step of 16 where one holds a
// pair of the signature's, one comparison of 49 bytes each: at most that on
// any content, without a branch that the content decides but the one per
// step.
[[maybe_unused]] uint32_t sampledScan(const uint8_t* data, uint32_t start, uint32_t from, uint32_t length) {
    if (length < from + SIGNATURE_LENGTH) return from;
    const uint32_t lastStart = length - static_cast<uint32_t>(SIGNATURE_LENGTH);
    // The first sample point at or after from, as an index into data; each
    // holds the starts q - SAMPLE_FIRST .. q, so the last one needed is end.
    uint32_t q = from + (SAMPLE_FIRST + SAMPLE_STEP - (start + from) % SAMPLE_STEP) % SAMPLE_STEP;
    const uint32_t end = lastStart + SAMPLE_FIRST;
    // Points whose starts begin before from.
    for (; q < from + SAMPLE_FIRST && q <= end; q += SAMPLE_STEP) {
        uint32_t found = signatureNearEdge(data, start, q, from, lastStart);
        if (found != NO_START) return found;
    }
    uint32_t terms[POINTS_A_STEP], words[POINTS_A_STEP];
    for (uint32_t k = 0; k < POINTS_A_STEP; ++k) {
        terms[k] = termOf(start + q + k * SAMPLE_STEP) & 0xFF;
        words[k] = SAMPLES.scrambleWord[terms[k]];
    }
    // Whole steps whose every start lies in the block: the slots of all
    // 16 points looked up, and where one holds its point's pair, each
    // point's one possible start compared.
    for (; q + (POINTS_A_STEP - 1) * SAMPLE_STEP <= lastStart; q += POINTS_A_STEP * SAMPLE_STEP) {
        const uint8_t* p = data + q;
        uint32_t seen = 0;
        uint8_t slots[POINTS_A_STEP];
#pragma GCC unroll 16
        for (uint32_t k = 0; k < POINTS_A_STEP; ++k) {
            uint32_t plain = plainPair(p + k * SAMPLE_STEP, words[k]);
            uint32_t slot = slotOf(plain, PAIR_MULTIPLIER);
            slots[k] = static_cast<uint8_t>(slot);
            seen |= SAMPLES.slots[slot].pair == plain;
        }
        if (seen == 0) continue;
        for (uint32_t k = 0; k < POINTS_A_STEP; ++k) {
            uint32_t at = q + k * SAMPLE_STEP;
            uint32_t j = placeAt(data, at, terms[k], SAMPLES.slots[slots[k]]);
            if (signatureAt(data, at - j, terms[k] - j)) return at - j;
        }
    }
    // The last points, some of whose starts run past the block.
    for (; q <= end; q += SAMPLE_STEP) {
        uint32_t found = signatureNearEdge(data, start, q, from, lastStart);
        if (found != NO_START) return found;
    }
    return lastStart + 1;
}

// Byte by byte from data[i] to data[end], each against the signature at
// the count matched so far; a byte that breaks a partial match may start the
// next. Returns the index just past the last byte looked at: past a
// complete signature, or end.
size_t matchBytes(const uint8_t* data, uint32_t start, size_t i, size_t end, uint32_t& matched) {
    while (i < end) {
        if (matched == 0) {
            while (i < end && descrambled(data[i], start + static_cast<uint32_t>(i)) != SIGNATURE_TEXT[0]) ++i;
            if (i >= end) break;
        }
        char c = descrambled(data[i], start + static_cast<uint32_t>(i));
        while (matched > 0 && c != SIGNATURE_TEXT[matched]) matched = FALLBACK.next[matched - 1];
        if (c == SIGNATURE_TEXT[matched]) ++matched;
        ++i;
        if (matched == SIGNATURE_LENGTH) break;
    }
    return i;
}

}  // namespace

int32_t searchBlock(SignatureSearch& search, const uint8_t* data, size_t length) {
    const uint32_t start = search.position;
    uint32_t matched = search.matched;
    size_t i = 0;
    if constexpr (SAMPLED_SEARCH) {
        // A match under way since the last block goes on byte by byte while
        // it started there, 48 bytes at most. Then the sampled scan, exact,
        // takes over from the start of whatever match is under way, as far
        // as a whole signature fits in the block: nothing before that start
        // can be one any more.
        while (matched > i && matched < SIGNATURE_LENGTH && i < length) i = matchBytes(data, start, i, i + 1, matched);
        if (matched < SIGNATURE_LENGTH && matched <= i && i - matched + SIGNATURE_LENGTH <= length) {
            uint32_t found =
                sampledScan(data, start, static_cast<uint32_t>(i - matched), static_cast<uint32_t>(length));
            matched = 0;
            i = found;
            if (found + SIGNATURE_LENGTH <= length) {
                matched = SIGNATURE_LENGTH;
                i = found + SIGNATURE_LENGTH;
            }
        }
    }
    // The rest, whose signatures would run past the block (all of it where
    // the build keeps the byte loop).
    if (matched < SIGNATURE_LENGTH) i = matchBytes(data, start, i, length, matched);
    if (matched == SIGNATURE_LENGTH) {
        search.matched = 0;
        search.position = start + static_cast<uint32_t>(i);
        return static_cast<int32_t>(search.position - SIGNATURE_LENGTH);
    }
    search.matched = matched;
    search.position = start + static_cast<uint32_t>(length);
    return NOT_FOUND;
}
