#include "disk_container.h"

#if DGSETUP_DISK_IMAGES

#include "byte_order.h"

namespace {

constexpr uint32_t FIRST = 512;

// A growing format's open: its driver given the file, the disk's size taken from it.
template <typename State>
bool openGrowing(DiskContainer& container, ContainerFormat format, State& state,
                 bool (*open)(State& state, ImageReason& reason), ImageReason& reason) {
    container.format = format;
    state.file = ContainerFile{container.file, container.fileSize, 0, nullptr};
    if (!open(state, reason)) return false;
    container.diskSize = state.file.diskSize;
    return true;
}

}  // namespace

bool openContainer(FileHandle file, DiskContainer& container, ImageReason& reason) {
    container.file = file;
    uint8_t first[FIRST];
    if (!fileSize(file, &container.fileSize)) return refuse(reason, "the image can not be read");
    const size_t length = container.fileSize < FIRST ? static_cast<size_t>(container.fileSize) : FIRST;
    if (fileReadAtPosition(file, 0, first, length) != FileResult::OK)
        return refuse(reason, "the image can not be read");
    if (qcow2Recognised(first, length))
        return openGrowing(container, ContainerFormat::QCOW2, container.qcow2, qcow2Open, reason);
    if (dynamicVhdRecognised(first, length))
        return openGrowing(container, ContainerFormat::DYNAMIC_VHD, container.dynamicVhd, dynamicVhdOpen, reason);
    if (vdiRecognised(first, length))
        return openGrowing(container, ContainerFormat::VDI, container.vdi, vdiOpen, reason);
    if (vmdkRecognised(first, length))
        return openGrowing(container, ContainerFormat::VMDK_SPARSE, container.vmdk, vmdkOpen, reason);
    if (length >= 8 && bytesEqual(first, "vhdxfile")) return refuse(reason, "VHDX images are not supported");
    if (length >= 4 && bytesEqual(first, "QFI\xFB") == false && first[0] == 'Q' && first[1] == 'E' && first[2] == 'D' &&
        first[3] == 0)
        return refuse(reason, "QED images are not supported");
    container.format = ContainerFormat::RAW;
    container.diskSize = container.fileSize;
    return true;
}

FileResult containerRead(DiskContainer& container, uint64_t position, void* buffer, size_t length) {
    switch (container.format) {
        case ContainerFormat::QCOW2: return qcow2Read(container.qcow2, position, buffer, length);
        case ContainerFormat::DYNAMIC_VHD: return dynamicVhdRead(container.dynamicVhd, position, buffer, length);
        case ContainerFormat::VDI: return vdiRead(container.vdi, position, buffer, length);
        case ContainerFormat::VMDK_SPARSE: return vmdkRead(container.vmdk, position, buffer, length);
        default: return fileReadAtPosition(container.file, position, buffer, length);
    }
}

FileResult containerWrite(DiskContainer& container, uint64_t position, const void* buffer, size_t length) {
    switch (container.format) {
        case ContainerFormat::QCOW2: return qcow2Write(container.qcow2, position, buffer, length);
        case ContainerFormat::DYNAMIC_VHD: return dynamicVhdWrite(container.dynamicVhd, position, buffer, length);
        case ContainerFormat::VDI: return vdiWrite(container.vdi, position, buffer, length);
        case ContainerFormat::VMDK_SPARSE: return vmdkWrite(container.vmdk, position, buffer, length);
        default: return fileWriteAtPosition(container.file, position, buffer, length);
    }
}

#endif
