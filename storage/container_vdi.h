// VirtualBox's VDI, dynamic and fixed: blocks mapped through the block map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "container_pieces.h"
#include "image_reason.h"

struct VdiState {
    ContainerFile file;  // given to the open, its disk size filled
    uint64_t mapPosition;
    uint64_t dataPosition;
    uint32_t blockSize;
    uint32_t blocks;
    TableSlice map;
};

bool vdiRecognised(const uint8_t* first, size_t length);
bool vdiOpen(VdiState& state, ImageReason& reason);
FileResult vdiRead(VdiState& state, uint64_t position, void* buffer, size_t length);
FileResult vdiWrite(VdiState& state, uint64_t position, const void* buffer, size_t length);
bool vdiWritable(VdiState& state, uint64_t position, size_t length);
