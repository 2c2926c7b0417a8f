// A browser has no real-mode memory and no resident DIMGUARD in it.
#include "../memory.h"

MemoryResult memoryOpen() { return MemoryResult::ABSENT; }

MemoryResult memoryRead(uint16_t, uint16_t, void*, size_t) { return MemoryResult::ABSENT; }

MemoryResult memoryWrite(uint16_t, uint16_t, const void*, size_t) { return MemoryResult::ABSENT; }

MemoryResult memoryFindSegment(uint16_t, uint16_t, const void*, size_t, uint16_t*) { return MemoryResult::ABSENT; }
