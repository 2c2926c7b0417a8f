// The one gate to DOS for the platform layer: int 21h with the four
// general registers in and out.
#pragma once

#include <cstdint>

struct DosRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
};

// True when DOS reports success (carry clear). DS is our one segment, so a
// near pointer in DX is all a call needs.
inline bool callDos(DosRegisters& regs) {
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "=@ccc"(failed)
                 :
                 : "memory");
    return !failed;
}

// Offset of our own data within the segment: the tiny model keeps every
// address below 64 KiB.
inline uint16_t nearOffset(const volatile void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}
