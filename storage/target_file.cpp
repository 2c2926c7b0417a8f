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

constexpr uint32_t SEARCH_END = 0x7FFFFFFFu + SIGNATURE_LENGTH;

// For consecutive file offsets, the stored byte that descrambles to a given
// character: the scramble terms 0, 1, ... 255, 0, 1, ... folded with it, so
// one load lines them up with the file.
constexpr size_t VECTOR_SIZE = 16;
constexpr size_t STRIDE = 4 * VECTOR_SIZE;  // bytes looked at per step of the fast scan

struct StoredFormTable {
    uint8_t bytes[256 + STRIDE + 1];
};

constexpr StoredFormTable makeStoredForms(char c) {
    StoredFormTable table{};
    for (size_t i = 0; i < sizeof table.bytes; ++i)
        table.bytes[i] = static_cast<uint8_t>(i ^ static_cast<uint8_t>(c) ^ SCRAMBLE_KEY);
    return table;
}

constexpr StoredFormTable FIRST_CHARACTER = makeStoredForms(SIGNATURE_TEXT[0]);
constexpr StoredFormTable SECOND_CHARACTER = makeStoredForms(SIGNATURE_TEXT[1]);

using Vector = uint8_t __attribute__((vector_size(VECTOR_SIZE)));
using Mask = int8_t __attribute__((vector_size(VECTOR_SIZE)));
using Word = unsigned long;

inline Vector loadVector(const uint8_t* p) {
    Vector v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Whether the signature can start at one of the STRIDE offsets from data:
// its first two characters both in place. Reads one byte beyond.
inline bool mayStartSignature(const uint8_t* data, uint32_t term) {
    Mask any = {};
    for (size_t k = 0; k < STRIDE; k += VECTOR_SIZE)
        any |= (loadVector(data + k) == loadVector(FIRST_CHARACTER.bytes + term + k)) &
               (loadVector(data + k + 1) == loadVector(SECOND_CHARACTER.bytes + term + k + 1));
    Word words[VECTOR_SIZE / sizeof(Word)];
    __builtin_memcpy(words, &any, sizeof words);
    Word folded = 0;
    for (Word w : words) folded |= w;
    return folded != 0;
}

inline char descrambled(uint8_t stored, uint32_t fileOffset) {
    return static_cast<char>(stored ^ static_cast<uint8_t>(fileOffset + FILE_TO_SCRAMBLE) ^ SCRAMBLE_KEY);
}

}  // namespace

int32_t searchBlock(SignatureSearch& search, const uint8_t* data, size_t length) {
    const uint32_t start = search.position;
    uint32_t matched = search.matched;
    size_t i = 0;
    while (i < length) {
        if (matched == 0) {
            // Nothing under way: skip, many bytes a step, to where the first
            // two characters stand, then go on byte by byte.
            if constexpr (VECTOR_SEARCH) {
                while (i + STRIDE < length) {
                    uint32_t term = (start + static_cast<uint32_t>(i) + FILE_TO_SCRAMBLE) & 0xFF;
                    if (mayStartSignature(data + i, term)) break;
                    i += STRIDE;
                }
            }
            while (i < length && descrambled(data[i], start + static_cast<uint32_t>(i)) != SIGNATURE_TEXT[0]) ++i;
            if (i >= length) break;
        }
        char c = descrambled(data[i], start + static_cast<uint32_t>(i));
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
        // Offsets are 32-bit signed: only a signature that starts below
        // 2 GiB can be named, so the search ends with the last byte of one
        // that starts at 0x7FFFFFFF.
        uint32_t usable = SEARCH_END - search.position;
        if (static_cast<uint32_t>(count) < usable) usable = static_cast<uint32_t>(count);
        int32_t found = searchBlock(search, data, usable);
        if (found != NOT_FOUND) {
            target.recordOffset = found;
            return SearchResult::FOUND;
        }
        if (search.position == SEARCH_END) return SearchResult::MISSING;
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
    FileResult result = fileReadAt(target.file, target.recordOffset, target.storedRecord, RECORD_SIZE);
    if (result != FileResult::OK) return result;
    __builtin_memcpy(&target.record, target.storedRecord, RECORD_SIZE);
    scrambleRecord(target);
    return result;
}

namespace {

// Another program may have cut, replaced, renamed or saved into the file
// while the user made up their mind: the record is written only over the
// place where it was found, in the same file, still the very bytes read.
bool recordStillThere(const TargetFile& target) {
    uint8_t stored[RECORD_SIZE];
    if (fileReadAt(target.file, target.recordOffset, stored, RECORD_SIZE) != FileResult::OK) return false;
    for (size_t i = 0; i < RECORD_SIZE; ++i)
        if (stored[i] != target.storedRecord[i]) return false;
    return fileStillNamed(target.file);
}

}  // namespace

FileResult writeRecord(TargetFile& target) {
    scrambleRecord(target);
    FileResult result = FileResult::FAILED;
    // Only the check and the write hold the lock: a program that merely has
    // the file open keeps nobody waiting.
    if (fileLock(target.file)) {
        if (recordStillThere(target)) result = fileWriteAt(target.file, target.recordOffset, &target.record, RECORD_SIZE);
        if (result == FileResult::OK) result = fileSync(target.file);
        fileUnlock(target.file);
    }
    FileResult closed = fileClose(target.file);
    return result == FileResult::OK ? closed : result;
}

FileResult closeTarget(TargetFile& target) { return fileClose(target.file); }
