// Keys from the BIOS, lines from DOS.
#include "../keyboard.h"

#include <cstring>

#include "dos_call.h"
#include "interrupt_vector.h"

namespace {

constexpr uint8_t CTRL_BREAK_VECTOR = 0x1B;
// Int 21h 0Ah keeps its capacity, Enter included, in one byte.
constexpr size_t LINE_LIMIT = 254;

// The BIOS break flag: bit 7 of 0040:0071, set by the BIOS on Ctrl-Break
// before it calls int 1Bh. DOS ends the program at its next break check
// when it finds the flag set, whatever int 1Bh did.
extern "C" void ignoreBreak();

// While we wait for a key, Ctrl-Break lands here and is forgotten: the flag
// is cleared, so DOS never learns of it.
asm(".text\n"
    "ignoreBreak:\n"
    "    pushw %ds\n"
    "    pushw $0x40\n"
    "    popw %ds\n"
    "    andb $0x7F, 0x71\n"
    "    popw %ds\n"
    "    iretw\n");

}  // namespace

KeystrokeWord readKey(KeyKind) {
    FarPointer previous = getVector(CTRL_BREAK_VECTOR);
    setVectorHere(CTRL_BREAK_VECTOR, &ignoreBreak);
    uint16_t key;
    // The BIOS puts the word 0000h into the buffer after Ctrl-Break: no key.
    do {
        key = 0x0000;  // function 00h: wait for a keystroke
        asm volatile("int $0x16" : "+a"(key) : : "cc");
    } while (key == 0);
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
