#include "disk_container.h"

#if DGSETUP_DISK_IMAGES

#include "disk_layout.h"

namespace {

constexpr size_t HEAD_SIZE = 512;

bool startsWith(const uint8_t* bytes, const char* text) {
    for (size_t i = 0; text[i] != 0; ++i)
        if (bytes[i] != static_cast<uint8_t>(text[i])) return false;
    return true;
}

// The ones' complement of the sum of the footer's bytes, its checksum's own
// four left out.
uint32_t footerChecksum(const uint8_t* footer) {
    uint32_t sum = 0;
    for (size_t i = 0; i < VHD_FOOTER_SIZE; ++i)
        if (i < VHD_CHECKSUM || i >= VHD_CHECKSUM + 4) sum += footer[i];
    return ~sum;
}

ContainerFormat recognise(const uint8_t* head, const uint8_t* last, bool hasFooter) {
    if (startsWith(head, "QFI\xFB")) return ContainerFormat::QCOW2;
    if (startsWith(head, "KDMV") || startsWith(head, "# Disk DescriptorFile")) return ContainerFormat::VMDK_SPARSE;
    if (readLe32(head + VDI_SIGNATURE) == VDI_MAGIC) return ContainerFormat::VDI;
    if (startsWith(head, "conectix")) return ContainerFormat::DYNAMIC_VHD;
    if (hasFooter && startsWith(last + VHD_COOKIE, "conectix"))
        return readBe32(last + VHD_DISK_TYPE) == VHD_TYPE_FIXED ? ContainerFormat::FIXED_VHD
                                                                : ContainerFormat::DYNAMIC_VHD;
    return ContainerFormat::RAW;
}

constexpr const char* CONVERT_HINT = ": qemu-img convert -O raw makes a raw image of it";

bool refuseFormat(ImageReason& reason, const char* what) {
    refuse(reason, what);
    addText(reason, CONVERT_HINT);
    return false;
}

}  // namespace

bool openContainer(FileHandle file, DiskContainer& container, ImageReason& reason) {
    container = DiskContainer{file, ContainerFormat::RAW, 0, 0};
    if (!fileSize(file, &container.fileSize)) return refuse(reason, "the image can not be read");
    uint8_t head[HEAD_SIZE] = {};
    uint8_t last[VHD_FOOTER_SIZE] = {};
    const uint64_t size = container.fileSize;
    const size_t headLength = size < HEAD_SIZE ? static_cast<size_t>(size) : HEAD_SIZE;
    const bool hasFooter = size >= VHD_FOOTER_SIZE;
    if (fileReadAtPosition(file, 0, head, headLength) != FileResult::OK ||
        (hasFooter && fileReadAtPosition(file, size - VHD_FOOTER_SIZE, last, sizeof last) != FileResult::OK))
        return refuse(reason, "the image can not be read");
    container.format = recognise(head, last, hasFooter);
    switch (container.format) {
        case ContainerFormat::RAW: container.diskSize = size; return true;
        case ContainerFormat::FIXED_VHD:
            if (readBe32(last + VHD_CHECKSUM) != footerChecksum(last))
                return refuse(reason, "the VHD footer is damaged (its checksum is wrong)");
            // The disk, then its footer, which stays as it is.
            container.diskSize = size - VHD_FOOTER_SIZE;
            return true;
        case ContainerFormat::DYNAMIC_VHD:
            return refuseFormat(reason, "dynamic and differencing VHD images are not supported");
        case ContainerFormat::QCOW2: return refuseFormat(reason, "qcow2 images are not supported");
        case ContainerFormat::VDI: return refuseFormat(reason, "VDI images are not supported");
        case ContainerFormat::VMDK_SPARSE: return refuseFormat(reason, "VMDK images are not supported");
    }
    return refuse(reason, "the image's format is not supported");
}

namespace {

bool insideDisk(const DiskContainer& container, uint64_t position, size_t length) {
    return position <= container.diskSize && length <= container.diskSize - position;
}

}  // namespace

FileResult containerRead(DiskContainer& container, uint64_t position, void* buffer, size_t length) {
    if (!insideDisk(container, position, length)) return FileResult::FAILED;
    switch (container.format) {
        case ContainerFormat::RAW:
        case ContainerFormat::FIXED_VHD: return fileReadAtPosition(container.file, position, buffer, length);
        default: return FileResult::FAILED;
    }
}

FileResult containerWrite(DiskContainer& container, uint64_t position, const void* buffer, size_t length) {
    if (!insideDisk(container, position, length)) return FileResult::FAILED;
    switch (container.format) {
        case ContainerFormat::RAW:
        case ContainerFormat::FIXED_VHD: return fileWriteAtPosition(container.file, position, buffer, length);
        default: return FileResult::FAILED;
    }
}

#endif
