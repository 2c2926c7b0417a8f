// DGCHECK: the tests' eye on resident memory.
//   DGCHECK FILE        finds the resident DIMGUARD the way DGSETUP does and
//                       writes the 73 record bytes at its offset 3 to FILE
//   DGCHECK /B FILE     writes the Ctrl-Break vector (int 1Bh), offset then
//                       segment, to FILE
//   DGCHECK /S FILE     checks the platform's segment search against a plain
//                       read of every segment, case by case, and writes one
//                       byte a case to FILE: 0 where they agree, 1 where not
// Status: 0 written, 1 no resident copy, 2 usage or file error.
#include <cstring>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/program_entry.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/interrupt_vector.h"

namespace {

constexpr size_t RECORD_BYTES = 73;
constexpr uint16_t RECORD_OFFSET = 3;
const char MARKER[] = "IN=";
const char PROBE[] = "DIMGUARD v1.2 ";
constexpr size_t PROBE_LENGTH = sizeof PROBE - 1;

int residentSegment() {
    for (uint32_t segment = 1; segment <= 0xFFFE; ++segment) {
        char seen[PROBE_LENGTH];
        memoryRead(static_cast<uint16_t>(segment), 0, seen, 3);
        if (memcmp(seen, MARKER, 3) != 0) continue;
        memoryRead(static_cast<uint16_t>(segment), 3, seen, PROBE_LENGTH);
        if (memcmp(seen, PROBE, PROBE_LENGTH) == 0) return static_cast<int>(segment);
    }
    return -1;
}

bool writeNewFile(const char* name, const void* bytes, size_t length) {
    DosRegisters regs{0x3C00, 0, 0, nearOffset(name)};  // create, plain attributes
    if (!callDos(regs)) return false;
    FileHandle file{regs.ax};
    bool written = fileWriteAt(file, 0, bytes, length) == FileResult::OK;
    return fileClose(file) == FileResult::OK && written;
}

bool isOption(const char* word, char letter) { return word[0] == '/' && (word[1] | 0x20) == letter && word[2] == 0; }

int writeBreakVector(const char* name) {
    FarPointer vector = getVector(0x1B);
    return writeNewFile(name, &vector, sizeof vector) ? 0 : 2;
}

// Segment search cases: patterns that stand at segment starts all over
// memory (zeros, unmapped memory, every PSP's int 20h) so that the search
// resumes from every kind of place, over ranges clear of this program's
// own 64 KiB, whose stack changes between the reading and the search.
struct SearchCase {
    const char* pattern;
    uint8_t length;
    bool low;  // below this program, or above it
};

constexpr SearchCase SEARCH_CASES[] = {
    {"IN=", 3, true}, {"\0", 1, true},      {"\0\0\0", 3, true}, {"\xCD\x20", 2, true},  {"IN=", 3, false},
    {"\0", 1, false}, {"\0\0\0", 3, false}, {"\xFF", 1, false},  {"\xCD\x20", 2, false},
};

// Every segment from first to last that starts with the pattern must come
// back from the search in turn, resuming after each, and then none.
bool searchAgrees(uint32_t first, uint32_t last, const uint8_t* pattern, size_t length) {
    uint32_t from = first;
    uint16_t found = 0;
    for (uint32_t segment = first; segment <= last; ++segment) {
        uint8_t seen[4];
        memoryRead(static_cast<uint16_t>(segment), 0, seen, length);
        if (memcmp(seen, pattern, length) != 0) continue;
        if (memoryFindSegment(static_cast<uint16_t>(from), static_cast<uint16_t>(last), pattern, length, &found) !=
                MemoryResult::OK ||
            found != segment)
            return false;
        from = segment + 1;
    }
    return from > last || memoryFindSegment(static_cast<uint16_t>(from), static_cast<uint16_t>(last), pattern, length,
                                            &found) == MemoryResult::ABSENT;
}

// A pattern put at the first and last segments of the search's 4096-segment
// windows, and right after a window without one, in the memory this program
// owns above its own 64 KiB; near misses (the first byte, then another) in
// the middle of a window and at the last segment of the one the search
// resumes with after 1001h, which holds no pattern.
bool plantedPatternsFound(uint16_t own) {
    constexpr uint32_t SPAN = 0x3000;
    constexpr uint32_t PLACES[] = {0, 0xFFF, 0x1000, 0x1001, 0x2002, SPAN - 1};
    constexpr uint32_t NEAR_MISSES[] = {0x1800, 0x2001};
    const uint8_t pattern[] = {0x5A, 0xA5, 0xC3}, clear[3] = {};
    const uint8_t nearMisses[][3] = {{0x5A, 0x00, 0xC3}, {0x5A, 0xA5, 0x00}};
    uint16_t top;  // the PSP's word 2: the segment after this program's memory
    memoryRead(own, 2, &top, sizeof top);
    uint32_t base = own + 0x1000u;
    if (base + SPAN > top) return false;
    for (uint32_t k = 0; k < SPAN; ++k) memoryWrite(static_cast<uint16_t>(base + k), 0, clear, sizeof clear);
    for (uint32_t k : PLACES) memoryWrite(static_cast<uint16_t>(base + k), 0, pattern, sizeof pattern);
    for (size_t i = 0; i < sizeof NEAR_MISSES / sizeof NEAR_MISSES[0]; ++i)
        memoryWrite(static_cast<uint16_t>(base + NEAR_MISSES[i]), 0, nearMisses[i], sizeof nearMisses[i]);
    return searchAgrees(base, base + SPAN - 1, pattern, sizeof pattern);
}

int checkSegmentSearch(const char* name) {
    uint16_t own;
    asm("movw %%cs, %0" : "=r"(own));
    uint8_t agreed[sizeof SEARCH_CASES / sizeof SEARCH_CASES[0] + 3];
    size_t n = 0;
    for (const SearchCase& c : SEARCH_CASES) {
        const uint8_t* pattern = reinterpret_cast<const uint8_t*>(c.pattern);
        bool ok = c.low ? searchAgrees(1, own - 1u, pattern, c.length)
                        : searchAgrees(own + 0x1000u, 0xFFFE, pattern, c.length);
        agreed[n++] = ok ? 0 : 1;
    }
    // A range low in memory, shorter than the search's window, and the top.
    agreed[n++] = searchAgrees(5, 0x20, reinterpret_cast<const uint8_t*>("\0"), 1) ? 0 : 1;
    agreed[n++] = searchAgrees(0xFFF0, 0xFFFF, reinterpret_cast<const uint8_t*>("\xFF"), 1) ? 0 : 1;
    agreed[n++] = plantedPatternsFound(own) ? 0 : 1;
    return writeNewFile(name, agreed, n) ? 0 : 2;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
    if (argc == 3 && isOption(argv[1], 'b')) return writeBreakVector(argv[2]);
    if (argc == 3 && isOption(argv[1], 's')) return checkSegmentSearch(argv[2]);
    if (argc != 2) return 2;
    memoryOpen();
    int segment = residentSegment();
    if (segment < 0) return 1;
    uint8_t record[RECORD_BYTES];
    memoryRead(static_cast<uint16_t>(segment), RECORD_OFFSET, record, RECORD_BYTES);
    return writeNewFile(argv[1], record, RECORD_BYTES) ? 0 : 2;
}
