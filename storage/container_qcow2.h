// QEMU's qcow2 (versions 2 and 3): clusters mapped through the L1 and L2
// tables. Only plain clusters that this image alone holds are written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "container_pieces.h"
#include "image_reason.h"

struct Qcow2State {
    ContainerFile file;  // given to the open, its disk size filled
    uint32_t clusterBits;
    uint32_t version;
    uint64_t l1Position;
    uint32_t l1Entries;
    uint64_t refcountPosition;
    uint64_t refcountEnd;
    uint32_t refcountOrder;
    uint64_t ownCluster;  // the last host cluster found to hold one guest cluster alone; 0: none
    TableSlice l1;
    TableSlice l2;
};

bool qcow2Recognised(const uint8_t* first, size_t length);
bool qcow2Open(Qcow2State& state, ImageReason& reason);
FileResult qcow2Read(Qcow2State& state, uint64_t position, void* buffer, size_t length);
FileResult qcow2Write(Qcow2State& state, uint64_t position, const void* buffer, size_t length);
bool qcow2Writable(Qcow2State& state, uint64_t position, size_t length);
