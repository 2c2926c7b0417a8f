// The target file through DOS handle calls.
#include "../file.h"

#include <cstdint>

#include "dos_call.h"

namespace {

constexpr size_t BLOCK_SIZE = 512;
uint8_t blockBuffer[BLOCK_SIZE];

constexpr uint16_t INVALID_FUNCTION = 1;
constexpr uint16_t IS_DEVICE = 0x80;
constexpr uint16_t FILE_NOT_FOUND = 2;
constexpr uint16_t PATH_NOT_FOUND = 3;
constexpr uint16_t ACCESS_DENIED = 5;
constexpr uint16_t IS_READ_ONLY = 0x01;
constexpr uint16_t IS_FOLDER = 0x10;

// The last failed open: DOS's error code, or that a device opened; its name.
constexpr uint16_t OPENED_A_DEVICE = 0xFFFF;
uint16_t lastError;
const char* lastName;

uint16_t handleOf(FileHandle file) { return static_cast<uint16_t>(file.value); }

FileResult transferred(bool succeeded, uint16_t done, size_t length) {
    if (!succeeded) return FileResult::FAILED;
    return done < length ? FileResult::CUT_SHORT : FileResult::OK;
}

// Read (3Fh) or write (40h) after positioning; counts stay below 64 KiB.
FileResult transferAt(uint16_t function, FileHandle file, int32_t offset, const void* buffer, size_t length) {
    if (fileSeek(file, offset) != FileResult::OK) return FileResult::FAILED;
    if (length == 0) return FileResult::OK;  // a zero-byte write would cut the file here
    DosRegisters regs{function, handleOf(file), static_cast<uint16_t>(length), nearOffset(buffer)};
    bool succeeded = callDos(regs);
    return transferred(succeeded, regs.ax, length);
}

}  // namespace

// Worked out only when asked: DGSETUP never asks, and keeps its room.
OpenFailure fileOpenFailure() {
    if (lastError == OPENED_A_DEVICE) return OpenFailure::NOT_A_FILE;
    if (lastError == FILE_NOT_FOUND || lastError == PATH_NOT_FOUND) return OpenFailure::NOT_FOUND;
    // Access denied: a folder's name, or a file marked read-only.
    DosRegisters attributes{0x4300, 0, 0, nearOffset(lastName)};
    if (lastError != ACCESS_DENIED || !callDos(attributes)) return OpenFailure::OTHER;
    if (attributes.cx & IS_FOLDER) return OpenFailure::FOLDER;
    return attributes.cx & IS_READ_ONLY ? OpenFailure::READ_ONLY : OpenFailure::NO_PERMISSION;
}

bool fileOpenFor(FileAccess access, const char* name, FileHandle* file) {
    uint16_t mode = access == FileAccess::UPDATE ? 0x3D02 : 0x3D00;  // read and write, or read
    DosRegisters regs{mode, 0, 0, nearOffset(name)};
    lastName = name;
    if (!callDos(regs)) {
        lastError = regs.ax;
        return false;
    }
    file->value = regs.ax;
    // NUL, CON, AUX and the like open too, and would read zeros or wait on
    // the device forever: only a disk file is a target.
    DosRegisters info{0x4400, regs.ax, 0, 0};  // device information
    if (callDos(info) && (info.dx & IS_DEVICE) == 0) return true;
    fileClose(*file);
    lastError = OPENED_A_DEVICE;
    return false;
}

// One program at a time: nothing else can rename the file under DOS.
bool fileStillNamed(FileHandle) { return true; }

// Nobody else runs while we do.
bool fileLock(FileHandle) { return true; }
void fileUnlock(FileHandle) {}

// The record is one write of one DOS call, which Ctrl-C does not split.
void holdInterruptions() {}
void releaseInterruptions() {}

FileResult fileSeek(FileHandle file, int32_t offset) {
    uint32_t position = static_cast<uint32_t>(offset);
    DosRegisters regs{0x4200, handleOf(file), static_cast<uint16_t>(position >> 16), static_cast<uint16_t>(position)};
    return callDos(regs) ? FileResult::OK : FileResult::FAILED;
}

int32_t fileReadBlock(FileHandle file, const uint8_t** data) {
    DosRegisters regs{0x3F00, handleOf(file), BLOCK_SIZE, nearOffset(blockBuffer)};
    if (!callDos(regs)) return -1;
    *data = blockBuffer;
    return regs.ax;
}

FileResult fileReadAt(FileHandle file, int32_t offset, void* buffer, size_t length) {
    return transferAt(0x3F00, file, offset, buffer, length);
}

FileResult fileWriteAt(FileHandle file, int32_t offset, const void* buffer, size_t length) {
    return transferAt(0x4000, file, offset, buffer, length);
}

FileResult fileSync(FileHandle file) {
    // Commit (68h) came with DOS 3.3; older ones either report the function
    // unknown or return without doing anything, and write through on close.
    DosRegisters regs{0x6800, handleOf(file), 0, 0};
    if (callDos(regs) || regs.ax == INVALID_FUNCTION) return FileResult::OK;
    return FileResult::FAILED;
}

FileResult fileClose(FileHandle file) {
    DosRegisters regs{0x3E00, handleOf(file), 0, 0};
    return callDos(regs) ? FileResult::OK : FileResult::FAILED;
}
