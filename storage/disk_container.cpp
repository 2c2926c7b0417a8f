/*
 * Opens a disk image by its content, then passes guest reads and writes to whatever serves its
 * format. openContainer reads the file's first and last 512 bytes, names the format from them and
 * sets the guest disk's size; the other calls depend on both, so it must come first. Raw images
 * and fixed VHDs go straight to the file at the guest's own offset, the growing formats to the
 * driver whose state occupies the union. Only the union member that the format names may be
 * touched, so each switch here pairs the two.
 */
#include "disk_container.h"

#if DGSETUP_DISK_IMAGES

#include "disk_layout.h"

namespace {

constexpr size_t HEAD_SIZE = 512;

// Stops at the text's terminator and checks no length, so the caller must hold at least that many
// bytes. The cast matters for the FBh in the QCOW2 magic: a signed char holds it as -5, which
// would never equal 251.
bool startsWith(const uint8_t* bytes, const char* text) {
    for (size_t i = 0; text[i] != 0; ++i)
        if (bytes[i] != static_cast<uint8_t>(text[i])) return false;
    return true;
}

// The ones' complement of the sum of the footer's bytes, its checksum's own
// four left out.
uint32_t footerChecksum(const uint8_t* footer) {
    // 508 bytes of at most 255 add up to no more than 129,540, so the sum can not overflow. A sum
    // of 1000h gives the checksum FFFFEFFFh.
    uint32_t sum = 0;
    for (size_t i = 0; i < VHD_FOOTER_SIZE; ++i)
        if (i < VHD_CHECKSUM || i >= VHD_CHECKSUM + 4) sum += footer[i];
    return ~sum;
}

// The magics at the head are tried before the footer at the end. A dynamic VHD is known by the
// footer copy at its start, or by the last footer's disk type when that copy does not match. RAW
// is the answer when nothing matches, so an unknown format is served as plain sectors.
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

// Formats known by their magic alone, none read here.
const char* otherFormat(const uint8_t* head) {
    if (startsWith(head, "vhdxfile")) return "VHDX images are not supported";
    // The magic's fourth byte is zero, which startsWith would take for the end of its text, so it
    // is compared separately.
    if (startsWith(head, "QED") && head[3] == 0) return "QED images are not supported";
    return nullptr;
}

constexpr const char* CONVERT_HINT = ": qemu-img convert -O raw makes a raw image of it";

bool refuseFormat(ImageReason& reason, const char* what) {
    refuse(reason, what);
    addText(reason, CONVERT_HINT);
    return false;
}

bool endsWith(const ImageReason& reason, const char* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    // The length test keeps the pointer from falling before the text. For "VHDX images are not
    // supported", 29 characters, the 13 of "not supported" are compared from offset 16.
    return reason.length >= length &&
           startsWith(reinterpret_cast<const uint8_t*>(reason.text + reason.length - length), text);
}

// A growing format's open: its driver given the file, the disk's size taken
// from it; what the driver does not support gets the way to a raw copy.
template <typename State>
bool openGrowing(DiskContainer& container, State& state, bool (*open)(State& state, ImageReason& reason),
                 ImageReason& reason) {
    // Filled in before the open, because the driver is handed nothing but its state and reaches
    // the file through it.
    state.file = ContainerFile{container.file, container.fileSize, 0, nullptr};
    if (!open(state, reason)) {
        if (endsWith(reason, "not supported")) addText(reason, CONVERT_HINT);
        // The container's disk size is still 0 here, so after a refused open insideDisk turns away
        // any access of one byte or more.
        return false;
    }
    container.diskSize = state.file.diskSize;
    return true;
}

}  // namespace

bool openContainer(FileHandle file, DiskContainer& container, ImageReason& reason) {
    container.file = file;
    container.format = ContainerFormat::RAW;
    container.fileSize = 0;
    container.diskSize = 0;
    if (!fileSize(file, &container.fileSize)) return refuse(reason, "the image can not be read");
    // Zeroed so that a file shorter than 512 bytes leaves zeros after its own bytes and the magic
    // tests compare defined values.
    uint8_t head[HEAD_SIZE] = {};
    uint8_t last[VHD_FOOTER_SIZE] = {};
    const uint64_t size = container.fileSize;
    const size_t headLength = size < HEAD_SIZE ? static_cast<size_t>(size) : HEAD_SIZE;
    // Says only that the file is long enough to hold a footer; recognise looks for the cookie.
    const bool hasFooter = size >= VHD_FOOTER_SIZE;
    if (fileReadAtPosition(file, 0, head, headLength) != FileResult::OK ||
        (hasFooter && fileReadAtPosition(file, size - VHD_FOOTER_SIZE, last, sizeof last) != FileResult::OK))
        return refuse(reason, "the image can not be read");
    if (const char* other = otherFormat(head)) return refuseFormat(reason, other);
    // Stored before a driver opens, so that containerFault picks the right union member even after
    // a refused open.
    container.format = recognise(head, last, hasFooter);
    switch (container.format) {
        case ContainerFormat::RAW: container.diskSize = size; return true;
        case ContainerFormat::FIXED_VHD:
            if (readBe32(last + VHD_CHECKSUM) != footerChecksum(last))
                return refuse(reason, "the VHD footer is damaged (its checksum is wrong)");
            // The disk, then its footer, which stays as it is.
            container.diskSize = size - VHD_FOOTER_SIZE;
            return true;
        case ContainerFormat::DYNAMIC_VHD: return openGrowing(container, container.dynamicVhd, dynamicVhdOpen, reason);
        case ContainerFormat::QCOW2: return openGrowing(container, container.qcow2, qcow2Open, reason);
        case ContainerFormat::VDI: return openGrowing(container, container.vdi, vdiOpen, reason);
        case ContainerFormat::VMDK_SPARSE: return openGrowing(container, container.vmdk, vmdkOpen, reason);
    }
    return refuse(reason, "the image's format is not supported");
}

namespace {

// Subtracts instead of adding, since position + length could wrap round. On a disk of 1000 bytes,
// 200 bytes at 900 fail because only 100 remain; zero bytes at 1000 pass.
bool insideDisk(const DiskContainer& container, uint64_t position, size_t length) {
    return position <= container.diskSize && length <= container.diskSize - position;
}

}  // namespace

FileResult containerRead(DiskContainer& container, uint64_t position, void* buffer, size_t length) {
    // A range outside the disk never reaches a driver, so this failure leaves the driver's fault
    // as it was.
    if (!insideDisk(container, position, length)) return FileResult::FAILED;
    switch (container.format) {
        case ContainerFormat::RAW:
        case ContainerFormat::FIXED_VHD: return fileReadAtPosition(container.file, position, buffer, length);
        case ContainerFormat::DYNAMIC_VHD: return dynamicVhdRead(container.dynamicVhd, position, buffer, length);
        case ContainerFormat::QCOW2: return qcow2Read(container.qcow2, position, buffer, length);
        case ContainerFormat::VDI: return vdiRead(container.vdi, position, buffer, length);
        case ContainerFormat::VMDK_SPARSE: return vmdkRead(container.vmdk, position, buffer, length);
    }
    return FileResult::FAILED;
}

FileResult containerWrite(DiskContainer& container, uint64_t position, const void* buffer, size_t length) {
    // This check is what protects a fixed VHD's footer: the footer begins at diskSize, so a write
    // that would touch its first byte fails whole, with nothing written.
    if (!insideDisk(container, position, length)) return FileResult::FAILED;
    switch (container.format) {
        case ContainerFormat::RAW:
        case ContainerFormat::FIXED_VHD: return fileWriteAtPosition(container.file, position, buffer, length);
        case ContainerFormat::DYNAMIC_VHD: return dynamicVhdWrite(container.dynamicVhd, position, buffer, length);
        case ContainerFormat::QCOW2: return qcow2Write(container.qcow2, position, buffer, length);
        case ContainerFormat::VDI: return vdiWrite(container.vdi, position, buffer, length);
        case ContainerFormat::VMDK_SPARSE: return vmdkWrite(container.vmdk, position, buffer, length);
    }
    return FileResult::FAILED;
}

bool containerWritable(DiskContainer& container, uint64_t position, size_t length) {
    if (!insideDisk(container, position, length)) return false;
    switch (container.format) {
        case ContainerFormat::RAW:
        // The range alone decides here; whether the file handle permits writing is not tried.
        case ContainerFormat::FIXED_VHD: return true;
        case ContainerFormat::DYNAMIC_VHD: return dynamicVhdWritable(container.dynamicVhd, position, length);
        case ContainerFormat::QCOW2: return qcow2Writable(container.qcow2, position, length);
        case ContainerFormat::VDI: return vdiWritable(container.vdi, position, length);
        case ContainerFormat::VMDK_SPARSE: return vmdkWritable(container.vmdk, position, length);
    }
    return false;
}

const char* containerFault(const DiskContainer& container) {
    switch (container.format) {
        case ContainerFormat::RAW:
        // These formats keep no fault text, so a failed access shows only in its FileResult.
        case ContainerFormat::FIXED_VHD: return nullptr;
        case ContainerFormat::DYNAMIC_VHD: return container.dynamicVhd.file.fault;
        case ContainerFormat::QCOW2: return container.qcow2.file.fault;
        case ContainerFormat::VDI: return container.vdi.file.fault;
        case ContainerFormat::VMDK_SPARSE: return container.vmdk.file.fault;
    }
    return nullptr;
}

void takeContainerFault(const DiskContainer& container, ImageReason& reason) {
    const char* fault = containerFault(container);
    // Without a fault the caller's own reason stands unchanged.
    if (fault == nullptr) return;
    refuse(reason, fault);
    // An unsupported feature may be met only during a later read or write, so the hint is added
    // here as it is in openGrowing.
    if (endsWith(reason, "not supported")) addText(reason, CONVERT_HINT);
}

#endif
