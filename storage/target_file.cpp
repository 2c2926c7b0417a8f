#include "target_file.h"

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

// Bytes 0, 1, 2, ... 255, 0, 1, ...: the scramble terms of consecutive
// offsets, so one word of them can be lined up with one word of the file.
using Word = unsigned long;
constexpr size_t WORD_SIZE = sizeof(Word);

struct RampTable {
    uint8_t bytes[256 + WORD_SIZE];
};

constexpr RampTable makeRamp() {
    RampTable ramp{};
    for (size_t i = 0; i < sizeof ramp.bytes; ++i) ramp.bytes[i] = static_cast<uint8_t>(i);
    return ramp;
}

constexpr RampTable RAMP = makeRamp();

constexpr Word everyByte(uint8_t b) { return static_cast<Word>(~Word{0} / 0xFF) * b; }

constexpr Word LOW_BITS = everyByte(0x01);
constexpr Word HIGH_BITS = everyByte(0x80);
// A stored byte descrambles to "D" when stored ^ term == "D" ^ key.
constexpr Word FIRST_CHARACTER = everyByte(static_cast<uint8_t>(SIGNATURE_TEXT[0] ^ SCRAMBLE_KEY));

inline Word loadWord(const uint8_t* p) {
    Word w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

inline bool hasZeroByte(Word w) { return ((w - LOW_BITS) & ~w & HIGH_BITS) != 0; }

}  // namespace

int32_t searchBlock(SignatureSearch& search, const uint8_t* data, size_t length) {
    const uint32_t start = search.position;
    uint32_t matched = search.matched;
    size_t i = 0;
    while (i < length) {
        if (matched == 0) {
            // Nothing under way: skip whole words holding no byte that
            // descrambles to the signature's first character.
            while (i + WORD_SIZE <= length) {
                uint32_t term = (start + static_cast<uint32_t>(i) + FILE_TO_SCRAMBLE) & 0xFF;
                Word w = loadWord(data + i) ^ loadWord(RAMP.bytes + term) ^ FIRST_CHARACTER;
                if (hasZeroByte(w)) break;
                i += WORD_SIZE;
            }
            if (i >= length) break;
        }
        uint8_t term = static_cast<uint8_t>(start + static_cast<uint32_t>(i) + FILE_TO_SCRAMBLE);
        char c = static_cast<char>(data[i] ^ term ^ SCRAMBLE_KEY);
        while (matched > 0 && c != SIGNATURE_TEXT[matched]) matched = FALLBACK.next[matched - 1];
        if (c == SIGNATURE_TEXT[matched]) ++matched;
        ++i;
        if (matched == SIGNATURE_LENGTH) {
            search.matched = 0;
            search.position = start + static_cast<uint32_t>(i);
            return static_cast<int32_t>(search.position - SIGNATURE_LENGTH);
        }
    }
    search.matched = matched;
    search.position = start + static_cast<uint32_t>(length);
    return NOT_FOUND;
}

SearchResult findSignature(TargetFile& target) {
    target.recordOffset = NOT_FOUND;
    if (fileSeek(target.file, 0) != FileResult::OK) return SearchResult::FAILED;
    SignatureSearch search{0, 0};
    for (;;) {
        const uint8_t* data = nullptr;
        int32_t count = fileReadBlock(target.file, &data);
        if (count < 0) return SearchResult::FAILED;
        if (count == 0) return SearchResult::MISSING;
        // Offsets are 32-bit signed: a signature past 2 GiB cannot be named.
        if (search.position > 0x7FFFFFFFu - static_cast<uint32_t>(count)) return SearchResult::MISSING;
        int32_t found = searchBlock(search, data, static_cast<size_t>(count));
        if (found != NOT_FOUND) {
            target.recordOffset = found;
            return SearchResult::FOUND;
        }
    }
}

void scrambleBytes(uint8_t* bytes, size_t length, int32_t residentOffset) {
    uint32_t r = static_cast<uint32_t>(residentOffset);
    for (size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<uint8_t>(bytes[k] ^ static_cast<uint8_t>(r + k) ^ SCRAMBLE_KEY);
}

void scrambleRecord(TargetFile& target) {
    scrambleBytes(reinterpret_cast<uint8_t*>(&target.record), RECORD_SIZE,
                  target.recordOffset - RESIDENT_DISPLACEMENT);
}

FileResult readRecord(TargetFile& target) {
    FileResult result = fileReadAt(target.file, target.recordOffset, &target.record, RECORD_SIZE);
    if (result == FileResult::OK) scrambleRecord(target);
    return result;
}

FileResult writeRecord(TargetFile& target) {
    scrambleRecord(target);
    FileResult result = fileWriteAt(target.file, target.recordOffset, &target.record, RECORD_SIZE);
    if (result == FileResult::OK) result = fileSync(target.file);
    FileResult closed = fileClose(target.file);
    return result == FileResult::OK ? closed : result;
}

FileResult closeTarget(TargetFile& target) { return fileClose(target.file); }
