// The container a disk image keeps its guest disk in, below the partition
// table: everything above reads and writes the guest disk only through it.
// Raw images and fixed VHDs are read here; each growing format is a driver
// of its own, dispatched on the format.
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
    union {             // the growing format's driver's state
        Qcow2State qcow2;
        DynamicVhdState dynamicVhd;
        VdiState vdi;
        VmdkState vmdk;
    };
};

// Recognises the format by its magic and header (never by name), checks the
// header, and refuses (reason) what is not supported or is damaged.
bool openContainer(FileHandle file, DiskContainer& container, ImageReason& reason);

// Exactly length guest bytes at guest position; FAILED outside the disk.
FileResult containerRead(DiskContainer& container, uint64_t position, void* buffer, size_t length);

// Writes only inside the guest disk, never past it (a fixed VHD's footer
// stays as it is), and in a growing format only where every byte's block is
// already allocated and holds what the guest sees: never allocates, grows
// the file or changes a table, header, bitmap or checksum. FAILED otherwise,
// containerFault saying why.
FileResult containerWrite(DiskContainer& container, uint64_t position, const void* buffer, size_t length);

// Whether containerWrite would write those bytes, writing nothing; false
// with the reason in containerFault.
bool containerWritable(DiskContainer& container, uint64_t position, size_t length);

// Why the last read or write of a growing format failed; null when it did not.
const char* containerFault(const DiskContainer& container);
// A refusal that followed such a failure says its reason instead.
void takeContainerFault(const DiskContainer& container, ImageReason& reason);
