// DGCHECK: the tests' eye on resident memory.
//   DGCHECK FILE        finds the resident DIMGUARD the way DGSETUP does and
//                       writes the 73 record bytes at its offset 3 to FILE
//   DGCHECK /B FILE     writes the Ctrl-Break vector (int 1Bh), offset then
//                       segment, to FILE
// Status: 0 written, 1 no resident copy, 2 usage or file error.
#include <cstring>

#include "../file.h"
#include "../memory.h"
#include "dos_call.h"
#include "interrupt_vector.h"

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

bool isBreakOption(const char* word) { return word[0] == '/' && (word[1] | 0x20) == 'b' && word[2] == 0; }

int writeBreakVector(const char* name) {
    FarPointer vector = getVector(0x1B);
    return writeNewFile(name, &vector, sizeof vector) ? 0 : 2;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
    if (argc == 3 && isBreakOption(argv[1])) return writeBreakVector(argv[2]);
    if (argc != 2) return 2;
    memoryOpen();
    int segment = residentSegment();
    if (segment < 0) return 1;
    uint8_t record[RECORD_BYTES];
    memoryRead(static_cast<uint16_t>(segment), RECORD_OFFSET, record, RECORD_BYTES);
    return writeNewFile(argv[1], record, RECORD_BYTES) ? 0 : 2;
}
