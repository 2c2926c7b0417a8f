// Provisional: the container piece as the shared interface names it, until
// the image layer's own arrives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../platform/file.h"
#include "container_dynamic_vhd.h"
#include "container_qcow2.h"
#include "container_vdi.h"
#include "container_vmdk.h"
#include "image_reason.h"

enum class ContainerFormat { RAW, FIXED_VHD, DYNAMIC_VHD, QCOW2, VDI, VMDK_SPARSE };

struct DiskContainer {
    FileHandle file;
    ContainerFormat format;
    uint64_t fileSize;  // the container file's bytes
    uint64_t diskSize;  // the guest disk's bytes
    union {
        Qcow2State qcow2;
        DynamicVhdState dynamicVhd;
        VdiState vdi;
        VmdkState vmdk;
    };
};

bool openContainer(FileHandle file, DiskContainer& container, ImageReason& reason);
FileResult containerRead(DiskContainer& container, uint64_t position, void* buffer, size_t length);
FileResult containerWrite(DiskContainer& container, uint64_t position, const void* buffer, size_t length);
