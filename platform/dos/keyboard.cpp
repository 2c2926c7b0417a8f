// Keys from the BIOS, lines from DOS.
#include "../keyboard.h"

#include <cstring>

#include "dos_call.h"

namespace {

constexpr uint8_t CTRL_BREAK_VECTOR = 0x1B;
// Int 21h 0Ah keeps its capacity, Enter included, in one byte.
constexpr size_t LINE_LIMIT = 254;

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

extern "C" void ignoreBreak();

// While we wait for a key, Ctrl-Break lands here and is forgotten, so DOS
// never learns of it and never ends the program over it.
asm(".text\n"
    "ignoreBreak:\n"
    "    iretw\n");

FarPointer getVector(uint8_t number) {
    FarPointer vector;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %%dx\n\t"
                 "popw %%es"
                 : "=b"(vector.offset), "=d"(vector.segment)
                 : "a"(static_cast<uint16_t>(0x3500 | number)));
    return vector;
}

void setVector(uint8_t number, FarPointer vector) {
    asm volatile("pushw %%ds\n\t"
                 "movw %%cx, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(static_cast<uint16_t>(0x2500 | number)), "c"(vector.segment),
                   "d"(vector.offset)
                 : "memory");
}

uint16_t ourSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

}  // namespace

KeystrokeWord readKey() {
    FarPointer previous = getVector(CTRL_BREAK_VECTOR);
    setVector(CTRL_BREAK_VECTOR, FarPointer{nearOffset(reinterpret_cast<const void*>(&ignoreBreak)),
                                            ourSegment()});
    uint16_t key = 0x0000;  // function 00h: wait for a keystroke
    asm volatile("int $0x16" : "+a"(key) : : "cc");
    setVector(CTRL_BREAK_VECTOR, previous);
    return key;
}

size_t readLine(char* line, size_t max) {
    if (max > LINE_LIMIT) max = LINE_LIMIT;
    // Capacity, count, then the text and its CR; a spare byte beyond, since
    // some DOSes store one character more than the capacity allows.
    uint8_t buffer[2 + LINE_LIMIT + 2];
    buffer[0] = static_cast<uint8_t>(max + 1);
    buffer[1] = 0;
    DosRegisters regs{0x0A00, 0, 0, nearOffset(buffer)};
    callDos(regs);
    size_t count = buffer[1];
    if (count > max) count = max;
    memcpy(line, buffer + 2, count);
    line[count] = 0;
    return count;
}
