#include "target_file.h"

// The plain file's calls, each the platform's own.
constexpr TargetOperations PLAIN_FILE = {
    [](TargetFile& target, int32_t offset) { return fileSeek(target.file, offset); },
    [](TargetFile& target, const uint8_t** data) { return fileReadBlock(target.file, data); },
    [](TargetFile& target, int32_t offset, void* buffer, size_t length) {
        return fileReadAt(target.file, offset, buffer, length);
    },
    [](TargetFile& target, int32_t offset, const void* buffer, size_t length) {
        return fileWriteAt(target.file, offset, buffer, length);
    },
    [](TargetFile&) { return true; },
    [](TargetFile&) {},
    [](TargetFile&) { return true; },
    [](TargetFile&) { return FileResult::OK; },
};

namespace {

const TargetOperations& operationsOf(const TargetFile& target) {
    // A build without images knows the one kind at compile time.
    if constexpr (DISK_IMAGES) return *target.operations;
    return PLAIN_FILE;
}

}  // namespace

FileResult seekTarget(TargetFile& target, int32_t offset) { return operationsOf(target).seek(target, offset); }

int32_t readTargetBlock(TargetFile& target, const uint8_t** data) {
    return operationsOf(target).readBlock(target, data);
}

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

inline char descrambled(uint8_t stored, uint32_t fileOffset) {
    return static_cast<char>(stored ^ static_cast<uint8_t>(fileOffset + FILE_TO_SCRAMBLE) ^ SCRAMBLE_KEY);
}

// The sampled scan: every signature lies over one of the byte pairs at file
// offsets q, q + 1 with q = SAMPLE_FIRST + k * SAMPLE_STEP: a signature at
// q - j holds it as its pair j (characters j and j + 1), 0 <= j < 48.
// Looking at those pairs only, made plain and looked up among the
// signature's own, tells which starts can hold a signature at all; only
// those are compared.
constexpr uint32_t SAMPLE_STEP = SIGNATURE_LENGTH - 1;  // the pairs a signature holds
constexpr uint32_t SAMPLE_FIRST = SAMPLE_STEP - 1;      // the last pair of a signature at 0
// Sample points looked at before one branch: 16 of them span 768 bytes, a
// whole number of scramble cycles, so each keeps its scramble word.
constexpr uint32_t POINTS_A_STEP = 16;
static_assert(POINTS_A_STEP * SAMPLE_STEP % 256 == 0);

struct SampleTables {
    // By the scramble term of q: what the stored bytes at q, q + 1 are XORed
    // with, as one little-endian word.
    uint16_t scrambleWord[256];
    // The plain pairs, as such words: one bit each among all 65536, and
    // by j.
    uint64_t pairSeen[65536 / 64];
    uint16_t pair[SAMPLE_STEP];
};

constexpr SampleTables makeSampleTables() {
    SampleTables tables{};
    for (uint32_t t = 0; t < 256; ++t)
        tables.scrambleWord[t] = static_cast<uint16_t>((t ^ SCRAMBLE_KEY) | (((t + 1) & 0xFF) ^ SCRAMBLE_KEY) << 8);
    for (uint32_t j = 0; j < SAMPLE_STEP; ++j) {
        uint16_t plain = static_cast<uint16_t>(static_cast<uint8_t>(SIGNATURE_TEXT[j]) |
                                               static_cast<uint8_t>(SIGNATURE_TEXT[j + 1]) << 8);
        tables.pair[j] = plain;
        tables.pairSeen[plain / 64] |= uint64_t{1} << (plain % 64);
    }
    return tables;
}

constexpr SampleTables SAMPLES = makeSampleTables();

// The plain pair at p, p + 1 as a little-endian word.
inline uint32_t plainPair(const uint8_t* p, uint32_t scrambleWord) {
    uint16_t stored;
    __builtin_memcpy(&stored, p, sizeof stored);
    return stored ^ scrambleWord;
}

// Bit 0 set when the pair is one of the signature's.
inline uint64_t pairSeen(uint32_t plain) { return SAMPLES.pairSeen[plain / 64] >> (plain % 64); }

inline bool signatureAt(const uint8_t* data, uint32_t at, uint32_t fileOffset) {
    for (uint32_t k = 0; k < SIGNATURE_LENGTH; ++k)
        if (descrambled(data[at + k], fileOffset + k) != SIGNATURE_TEXT[k]) return false;
    return true;
}

constexpr uint32_t NO_START = 0xFFFFFFFF;

// The first signature among the starts from..lastStart that the sample
// point q holds, lowest first; NO_START when there is none.
uint32_t signatureOver(const uint8_t* data, uint32_t start, uint32_t q, uint32_t from, uint32_t lastStart) {
    uint32_t plain = plainPair(data + q, SAMPLES.scrambleWord[(start + q + FILE_TO_SCRAMBLE) & 0xFF]);
    if ((pairSeen(plain) & 1) == 0) return NO_START;
    for (uint32_t j = SAMPLE_STEP; j-- > 0;) {
        if (SAMPLES.pair[j] != plain || q < from + j || q - j > lastStart) continue;
        if (signatureAt(data, q - j, start + q - j)) return q - j;
    }
    return NO_START;
}

// From data[from] on, where the search has nothing under way: the first
// index at which a signature starts and lies whole in the block, or, with
// none there, the first start whose signature would run past the block's
// end, from which the byte-by-byte search goes on into the next block.
// start: the file offset of data[0]. Not called where the build keeps the
// byte loop (DOS).
[[maybe_unused]] uint32_t sampledScan(const uint8_t* data, uint32_t start, uint32_t from, uint32_t length) {
    if (length < from + SIGNATURE_LENGTH) return from;
    const uint32_t lastStart = length - static_cast<uint32_t>(SIGNATURE_LENGTH);
    // The first sample point at or after from, as an index into data; each
    // holds the starts q - SAMPLE_FIRST .. q, so the last one needed is end.
    uint32_t q = from + (SAMPLE_FIRST + SAMPLE_STEP - (start + from) % SAMPLE_STEP) % SAMPLE_STEP;
    const uint32_t end = lastStart + SAMPLE_FIRST;
    uint32_t words[POINTS_A_STEP];
    for (uint32_t k = 0; k < POINTS_A_STEP; ++k)
        words[k] = SAMPLES.scrambleWord[(start + q + k * SAMPLE_STEP + FILE_TO_SCRAMBLE) & 0xFF];
    for (;;) {
        uint32_t points = POINTS_A_STEP;
        if (q + (POINTS_A_STEP - 1) * SAMPLE_STEP <= end) {
            const uint8_t* p = data + q;
            uint64_t seen = 0;
#pragma GCC unroll 16
            for (uint32_t k = 0; k < POINTS_A_STEP; ++k) seen |= pairSeen(plainPair(p + k * SAMPLE_STEP, words[k]));
            if ((seen & 1) == 0) {
                q += POINTS_A_STEP * SAMPLE_STEP;
                continue;
            }
        } else {
            if (q > end) return lastStart + 1;
            points = 1;
        }
        for (uint32_t k = 0; k < points; ++k, q += SAMPLE_STEP) {
            uint32_t found = signatureOver(data, start, q, from, lastStart);
            if (found != NO_START) return found;
        }
    }
}

}  // namespace

int32_t searchBlock(SignatureSearch& search, const uint8_t* data, size_t length) {
    const uint32_t start = search.position;
    uint32_t matched = search.matched;
    size_t i = 0;
    while (i < length) {
        if (matched == 0) {
            // Nothing under way: skip to where a signature starts, or to the
            // block's last few bytes, then go on byte by byte.
            if constexpr (SAMPLED_SEARCH)
                i = sampledScan(data, start, static_cast<uint32_t>(i), static_cast<uint32_t>(length));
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
    if (seekTarget(target, 0) != FileResult::OK) return SearchResult::FAILED;
    SignatureSearch search{0, 0};
    for (;;) {
        const uint8_t* data = nullptr;
        int32_t count = readTargetBlock(target, &data);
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

void scrambleRecord(const TargetFile& target, SettingsRecord& record) {
    scrambleBytes(reinterpret_cast<uint8_t*>(&record), RECORD_SIZE, target.recordOffset - RESIDENT_DISPLACEMENT);
}

FileResult readRecord(TargetFile& target) {
    FileResult result = operationsOf(target).readAt(target, target.recordOffset, target.storedRecord, RECORD_SIZE);
    if (result != FileResult::OK) return result;
    __builtin_memcpy(&target.record, target.storedRecord, RECORD_SIZE);
    scrambleRecord(target, target.record);
    return result;
}

namespace {

// Another program may have cut, replaced, renamed or saved into the file
// while the user made up their mind: the record is written only over the
// place where it was found, in the same file, still the very bytes read.
bool recordStillThere(TargetFile& target) {
    uint8_t stored[RECORD_SIZE];
    const TargetOperations& operations = operationsOf(target);
    if (operations.readAt(target, target.recordOffset, stored, RECORD_SIZE) != FileResult::OK) return false;
    for (size_t i = 0; i < RECORD_SIZE; ++i)
        if (stored[i] != target.storedRecord[i]) return false;
    return fileStillNamed(target.file) && operations.stillTheFile(target);
}

}  // namespace

FileResult writeRecord(TargetFile& target) {
    // The file gets a scrambled copy: the record itself stays plain, saved or
    // not, for the resident copy and for another try.
    SettingsRecord scrambled = target.record;
    scrambleRecord(target, scrambled);
    FileResult result = FileResult::FAILED;
    const TargetOperations& operations = operationsOf(target);
    // Only the check and the write hold the lock: a program that merely has
    // the file open keeps nobody waiting.
    // In an image, also the lock a running emulator holds shared: the save
    // never writes under a guest that has the disk.
    if (fileLock(target.file)) {
        if (operations.lockOuter(target)) {
            if (recordStillThere(target))
                result = operations.writeAt(target, target.recordOffset, &scrambled, RECORD_SIZE);
            if (result == FileResult::OK) result = operations.stamp(target);
            if (result == FileResult::OK) result = fileSync(target.file);
            operations.unlockOuter(target);
        }
        fileUnlock(target.file);
    }
    FileResult closed = fileClose(target.file);
    return result == FileResult::OK ? closed : result;
}

FileResult closeTarget(TargetFile& target) { return fileClose(target.file); }
