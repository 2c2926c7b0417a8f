// Real-mode memory as an image file, for platforms that have none: the byte
// at segment:offset lies at file offset segment * 16 + offset. The platform
// opens the image in memoryOpen and gives the four calls below; the memory
// services' reads, writes and marker search are made of them here, the same
// on every such platform.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether memoryOpen opened an image.
bool isMemoryImageOpen();

// Reads up to length bytes at address: the count read (short where the
// image ends), or -1 when the read failed.
int64_t memoryImageRead(uint64_t address, void* buffer, size_t length);

// Writes exactly length bytes at address in one call.
bool memoryImageWrite(uint64_t address, const uint8_t* bytes, size_t length);

// The image's length in bytes, or -1 when it cannot be had.
int64_t memoryImageLength();
