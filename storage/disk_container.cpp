#include "disk_container.h"

#if DGSETUP_DISK_IMAGES

#include "byte_order.h"

namespace {

constexpr uint32_t FIRST = 512;

}  // namespace

bool openContainer(FileHandle file, DiskContainer& container, ImageReason& reason) {
    container.file = file;
    uint8_t first[FIRST];
    if (!fileSize(file, &container.fileSize)) return refuse(reason, "the image can not be read");
    const size_t length = container.fileSize < FIRST ? static_cast<size_t>(container.fileSize) : FIRST;
    if (fileReadAtPosition(file, 0, first, length) != FileResult::OK)
        return refuse(reason, "the image can not be read");
    if (qcow2Recognised(first, length)) {
        container.format = ContainerFormat::QCOW2;
        return qcow2Open(container, reason);
    }
    if (dynamicVhdRecognised(first, length)) {
        container.format = ContainerFormat::DYNAMIC_VHD;
        return dynamicVhdOpen(container, reason);
    }
    if (vdiRecognised(first, length)) {
        container.format = ContainerFormat::VDI;
        return vdiOpen(container, reason);
    }
    if (vmdkRecognised(first, length)) {
        container.format = ContainerFormat::VMDK_SPARSE;
        return vmdkOpen(container, reason);
    }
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
        case ContainerFormat::QCOW2: return qcow2Read(container, position, buffer, length);
        case ContainerFormat::DYNAMIC_VHD: return dynamicVhdRead(container, position, buffer, length);
        case ContainerFormat::VDI: return vdiRead(container, position, buffer, length);
        case ContainerFormat::VMDK_SPARSE: return vmdkRead(container, position, buffer, length);
        default: return fileReadAtPosition(container.file, position, buffer, length);
    }
}

FileResult containerWrite(DiskContainer& container, uint64_t position, const void* buffer, size_t length) {
    switch (container.format) {
        case ContainerFormat::QCOW2: return qcow2Write(container, position, buffer, length);
        case ContainerFormat::DYNAMIC_VHD: return dynamicVhdWrite(container, position, buffer, length);
        case ContainerFormat::VDI: return vdiWrite(container, position, buffer, length);
        case ContainerFormat::VMDK_SPARSE: return vmdkWrite(container, position, buffer, length);
        default: return fileWriteAtPosition(container.file, position, buffer, length);
    }
}

#endif
