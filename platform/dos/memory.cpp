// Real-mode memory, reached through FS: the generated code never uses FS,
// so it needs no saving. Offsets stay below 64 KiB, so the 32-bit addressing
// of the generated code reaches exactly segment:offset.
#include "../memory.h"

namespace {

void selectSegment(uint16_t segment) { asm volatile("movw %0, %%fs" : : "r"(segment)); }

uint8_t peekByte(uint32_t offset) {
    uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(offset) : "memory");
    return value;
}

void pokeByte(uint32_t offset, uint8_t value) {
    asm volatile("movb %1, %%fs:(%0)" : : "r"(offset), "q"(value) : "memory");
}

void pokeWord(uint32_t offset, uint16_t value) {
    asm volatile("movw %1, %%fs:(%0)" : : "r"(offset), "r"(value) : "memory");
}

}  // namespace

MemoryResult memoryOpen() { return MemoryResult::OK; }

bool memoryRead(uint16_t segment, uint16_t offset, void* buffer, size_t length) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    selectSegment(segment);
    for (size_t i = 0; i < length; ++i) bytes[i] = peekByte(offset + i);
    return true;
}

bool memoryWrite(uint16_t segment, uint16_t offset, const void* buffer, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    selectSegment(segment);
    // DIMGUARD's interrupt handlers read the record at any moment; with
    // interrupts held off they see it either all old or all new, never half
    // copied.
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    size_t i = 0;
    for (; i + 2 <= length; i += 2)
        pokeWord(offset + i, static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    if (i < length) pokeByte(offset + i, bytes[i]);
    asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
    return true;
}
