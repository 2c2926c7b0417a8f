// Real-mode memory services: the address space where a resident DIMGUARD lives.
#pragma once

#include <cstddef>
#include <cstdint>

enum class MemoryResult {
    OK,
    ABSENT,  // there is no real-mode memory to look at
    FAILED,  // there should be, but it could not be reached
};

// Makes memory reachable; called once before the first read.
MemoryResult memoryOpen();

// Copies length bytes from segment:offset (offset + length <= 65536).
// Returns false when those addresses lie outside the memory there is.
bool memoryRead(uint16_t segment, uint16_t offset, void* buffer, size_t length);

// Copies length bytes to segment:offset in rising address order, one 16-bit
// word at a time and a last single byte, with whatever else runs in memory
// held off where the platform can do that. offset + length <= 65536.
bool memoryWrite(uint16_t segment, uint16_t offset, const void* buffer, size_t length);
