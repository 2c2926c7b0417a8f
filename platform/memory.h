// Real-mode memory services: the address space where a resident DIMGUARD lives.
#pragma once

#include <cstddef>
#include <cstdint>

enum class MemoryResult {
    OK,
    ABSENT,  // no real-mode memory at those addresses (from memoryOpen: none at all)
    FAILED,  // there should be, but it could not be reached
};

// Makes memory reachable; called once before the first read.
MemoryResult memoryOpen();

// Copies length bytes from segment:offset (offset + length <= 65536).
// ABSENT when those addresses lie outside the memory there is.
MemoryResult memoryRead(uint16_t segment, uint16_t offset, void* buffer, size_t length);

// Copies length bytes to segment:offset in rising address order, one 16-bit
// word at a time and a last single byte, with whatever else runs in memory
// held off where the platform can do that. offset + length <= 65536.
// ABSENT when those addresses lie outside the memory there is.
MemoryResult memoryWrite(uint16_t segment, uint16_t offset, const void* buffer, size_t length);

// The longest pattern memoryFindSegment takes.
constexpr size_t SEGMENT_PATTERN_MAX = 16;

// Finds the lowest segment from first to last whose bytes at offset 0 start
// with the length bytes of pattern (1 <= length <= SEGMENT_PATTERN_MAX) and
// sets *segment to it. ABSENT when there is none.
MemoryResult memoryFindSegment(uint16_t first, uint16_t last, const void* pattern, size_t length, uint16_t* segment);
