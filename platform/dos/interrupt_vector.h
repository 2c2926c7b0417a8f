// Interrupt vectors through DOS: get (35h) and set (25h).
#pragma once

#include <cstdint>

#include "dos_call.h"

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

inline FarPointer getVector(uint8_t number) {
    FarPointer vector;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %%dx\n\t"
        "popw %%es"
        : "=b"(vector.offset), "=d"(vector.segment)
        : "a"(static_cast<uint16_t>(0x3500 | number)));
    return vector;
}

inline void setVector(uint8_t number, FarPointer vector) {
    asm volatile(
        "pushw %%ds\n\t"
        "movw %%cx, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<uint16_t>(0x2500 | number)), "c"(vector.segment), "d"(vector.offset)
        : "memory");
}

// Points the vector at a handler of ours: DS already is our one segment.
inline void setVectorHere(uint8_t number, void (*handler)()) {
    asm volatile("int $0x21"
                 :
                 : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(nearOffset(reinterpret_cast<const void*>(handler)))
                 : "memory");
}
