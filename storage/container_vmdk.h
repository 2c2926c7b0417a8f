// VMware's VMDK, monolithic sparse: grains mapped through the grain
// directory and its grain tables, and through the redundant copy of both,
// which must agree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "container_pieces.h"
#include "image_reason.h"

struct VmdkState {
    ContainerFile file;           // given to the open, its disk size filled
    uint64_t grainSize;           // bytes
    uint64_t directory;           // the grain directory's position
    uint64_t redundantDirectory;  // 0: none
    uint32_t directoryEntries;
    uint64_t overhead;  // bytes of metadata before the first grain
    bool zeroedGrains;
    uint32_t ownGrain;  // the last grain found to hold one guest grain alone; 0: none
    TableSlice directorySlice;
    TableSlice redundantDirectorySlice;
    TableSlice table;
    TableSlice redundantTable;
};

// The sparse extent's magic, or a descriptor file's first line (named and refused).
bool vmdkRecognised(const uint8_t* first, size_t length);
bool vmdkOpen(VmdkState& state, ImageReason& reason);
FileResult vmdkRead(VmdkState& state, uint64_t position, void* buffer, size_t length);
FileResult vmdkWrite(VmdkState& state, uint64_t position, const void* buffer, size_t length);
bool vmdkWritable(VmdkState& state, uint64_t position, size_t length);
