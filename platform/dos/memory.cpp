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

// The search needs no segment load per segment: segment s starts at the
// same address as FS:(s - FS) * 16, so one FS reaches the first bytes of the
// 4096 segments from FS on, 16 apart.
constexpr uint32_t WINDOW_SEGMENTS = 0x1000;

// Looks at the first byte of every segment from FS:*at up to the end of FS's
// 64 KiB for wanted, in runs of eight compares at the fixed offsets 0, 16
// ... 112 from the offset: two instructions a segment and two a run. A hit
// after the run's first is found again segment by segment. The 16-bit
// offset's carry ends the window: a run that reaches past it looks at the
// wrapped-round start of FS, and the carry of the step on to such a hit
// says the window ran out, as does the carry of the step past the last run.
// True with *at at the first hit; false once the offset has run past the
// window.
bool scanWindow(uint16_t* at, uint8_t wanted) {
    uint16_t offset = *at;
    bool ranOut;
    asm volatile(
        "8:\n\t"
        "cmpb %[wanted], %%fs:0(%[offset])\n\t"
        "je 9f\n\t"
        "cmpb %[wanted], %%fs:16(%[offset])\n\t"
        "je 1f\n\t"
        "cmpb %[wanted], %%fs:32(%[offset])\n\t"
        "je 1f\n\t"
        "cmpb %[wanted], %%fs:48(%[offset])\n\t"
        "je 1f\n\t"
        "cmpb %[wanted], %%fs:64(%[offset])\n\t"
        "je 1f\n\t"
        "cmpb %[wanted], %%fs:80(%[offset])\n\t"
        "je 1f\n\t"
        "cmpb %[wanted], %%fs:96(%[offset])\n\t"
        "je 1f\n\t"
        "cmpb %[wanted], %%fs:112(%[offset])\n\t"
        "je 1f\n\t"
        "addw $128, %[offset]\n\t"
        "jnc 8b\n\t"
        "jmp 9f\n"
        "1:\n\t"
        "addw $16, %[offset]\n\t"
        "jc 9f\n\t"
        "cmpb %[wanted], %%fs:(%[offset])\n\t"
        "jne 1b\n"
        "9:"
        : [offset] "+b"(offset), "=@ccc"(ranOut)
        : [wanted] "q"(wanted)
        : "memory");
    *at = offset;
    return !ranOut;
}

bool restFollows(uint16_t at, const uint8_t* pattern, size_t length) {
    for (size_t k = 1; k < length; ++k)
        if (peekByte(at + k) != pattern[k]) return false;
    return true;
}

}  // namespace

MemoryResult memoryOpen() { return MemoryResult::OK; }

MemoryResult memoryRead(uint16_t segment, uint16_t offset, void* buffer, size_t length) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    selectSegment(segment);
    for (size_t i = 0; i < length; ++i) bytes[i] = peekByte(offset + i);
    return MemoryResult::OK;
}

MemoryResult memoryWrite(uint16_t segment, uint16_t offset, const void* buffer, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    selectSegment(segment);
    // DIMGUARD's interrupt handlers read the record at any moment; with
    // interrupts held off they see it either all old or all new, never half
    // copied.
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    size_t i = 0;
    for (; i + 2 <= length; i += 2) pokeWord(offset + i, static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    if (i < length) pokeByte(offset + i, bytes[i]);
    asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
    return MemoryResult::OK;
}

MemoryResult memoryFindSegment(uint16_t first, uint16_t last, const void* pattern, size_t length, uint16_t* segment) {
    const uint8_t* wanted = static_cast<const uint8_t*>(pattern);
    for (uint32_t from = first; from <= last;) {
        // FS is placed so that the offset runs out right after the window's
        // last segment; only a window low in memory runs on past it.
        uint32_t end = from + (WINDOW_SEGMENTS - 1) < last ? from + (WINDOW_SEGMENTS - 1) : last;
        uint32_t base = end >= WINDOW_SEGMENTS - 1 ? end - (WINDOW_SEGMENTS - 1) : 0;
        selectSegment(static_cast<uint16_t>(base));
        uint16_t at = static_cast<uint16_t>((from - base) * 16);
        while (scanWindow(&at, wanted[0])) {
            uint32_t hit = base + at / 16u;
            if (hit > last) return MemoryResult::ABSENT;
            if (restFollows(at, wanted, length)) {
                *segment = static_cast<uint16_t>(hit);
                return MemoryResult::OK;
            }
            at = static_cast<uint16_t>(at + 16);
            if (at == 0) break;
        }
        from = end + 1;
    }
    return MemoryResult::ABSENT;
}
