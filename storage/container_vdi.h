// VirtualBox's VDI, dynamic and fixed: blocks mapped through the block map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "container_pieces.h"
#include "image_reason.h"

struct VdiState {
    uint64_t mapPosition;
    uint64_t dataPosition;
    uint32_t blockSize;
    uint32_t blocks;
    TableSlice map;
    const char* fault;
};

struct DiskContainer;

bool vdiRecognised(const uint8_t* first, size_t length);
bool vdiOpen(DiskContainer& container, ImageReason& reason);
FileResult vdiRead(DiskContainer& container, uint64_t position, void* buffer, size_t length);
FileResult vdiWrite(DiskContainer& container, uint64_t position, const void* buffer, size_t length);
