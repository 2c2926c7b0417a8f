// The dynamic VHD of Virtual PC, DOSBox-X and 86Box: blocks mapped through
// the block allocation table, each behind its sector bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "container_pieces.h"
#include "image_reason.h"

struct DynamicVhdState {
    ContainerFile file;  // given to the open, its disk size filled
    uint64_t headerPosition;
    uint64_t tablePosition;
    uint32_t tableEntries;
    uint32_t blockSize;
    uint32_t bitmapSize;
    TableSlice table;
};

// A copy of the footer at the start: dynamic and differencing disks.
bool dynamicVhdRecognised(const uint8_t* first, size_t length);
bool dynamicVhdOpen(DynamicVhdState& state, ImageReason& reason);
FileResult dynamicVhdRead(DynamicVhdState& state, uint64_t position, void* buffer, size_t length);
FileResult dynamicVhdWrite(DynamicVhdState& state, uint64_t position, const void* buffer, size_t length);
bool dynamicVhdWritable(DynamicVhdState& state, uint64_t position, size_t length);
