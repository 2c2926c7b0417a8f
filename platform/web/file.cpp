// The target: the page's copy of the file the user picked, or of the disk
// image the user picked, reached by 64-bit positions. Writes change that
// copy; the page hands it back when the program has ended.
#include "../file.h"

#include <cstdint>

#include "../command_line.h"
#include "../console_text.h"
#include "../file_faults.h"
#include "page_imports.h"
#include "page_state.h"

char pageFileName[PAGE_NAME_SIZE];
char pageInsidePath[PAGE_NAME_SIZE];
char pageTargetName[PAGE_TARGET_SIZE];

namespace {

constexpr size_t BLOCK_SIZE = 16384;
uint8_t blockBuffer[BLOCK_SIZE];

constexpr int THE_FILE = 1;
uint64_t position = 0;

// The page holds one file: only its own name opens it, in either case.
bool isPickedName(const char* name) {
    size_t i = 0;
    for (; name[i] != 0; ++i)
        if (i >= PAGE_NAME_SIZE || upperCase(name[i]) != upperCase(pageFileName[i])) return false;
    return i < PAGE_NAME_SIZE && pageFileName[i] == 0;
}

bool isOpen(FileHandle file) { return file.value == THE_FILE; }

// Positions a double holds exactly, and the script with it.
constexpr uint64_t MAX_POSITION = uint64_t{1} << 53;

FileResult transferred(int32_t done, size_t length) {
    if (done < 0) return FileResult::FAILED;
    return static_cast<size_t>(done) < length ? FileResult::CUT_SHORT : FileResult::OK;
}

}  // namespace

// The picked file's name (or a name inside it) is the command line's one
// argument, and no request: a file named "/?.COM" is a file.
size_t typedLength(const char* argument) {
    return argument == pageFileName || argument == pageTargetName ? 0 : SIZE_MAX;
}

// What is not the picked file is not there.
OpenFailure fileOpenFailure() { return OpenFailure::NOT_FOUND; }

// The page's copy may always be changed: the page hands it back. Of a
// plain file larger than 2 GiB the search reads what offsets reach, as on
// Linux; a disk image that large is read by position.
bool fileOpenFor(FileAccess, const char* name, FileHandle* file) {
    if (fileFaultDue(FileCall::OPEN) || !isPickedName(name) || pageFileSize() < 0) return false;
    file->value = THE_FILE;
    position = 0;
    return true;
}

bool fileStillNamed(FileHandle file) { return isOpen(file); }

// Nothing else writes the page's copy.
bool fileLock(FileHandle file) { return !fileFaultDue(FileCall::LOCK) && isOpen(file); }

void fileUnlock(FileHandle) {}

FileResult fileSeek(FileHandle file, int32_t offset) {
    if (fileFaultDue(FileCall::SEEK) || !isOpen(file) || offset < 0) return FileResult::FAILED;
    position = static_cast<uint64_t>(offset);
    return FileResult::OK;
}

// Nothing on the page interrupts a call: the page's script runs after it.
void holdInterruptions() {}
void releaseInterruptions() {}

int32_t fileReadBlock(FileHandle file, const uint8_t** data) {
    if (fileFaultDue(FileCall::READ_BLOCK) || !isOpen(file)) return -1;
    int32_t got = pageFileRead(static_cast<double>(position), blockBuffer, BLOCK_SIZE);
    if (got < 0) return -1;
    position += static_cast<uint64_t>(got);
    *data = blockBuffer;
    return got;
}

FileResult fileReadAt(FileHandle file, int32_t offset, void* buffer, size_t length) {
    if (fileFaultDue(FileCall::READ_AT) || fileSeek(file, offset) != FileResult::OK) return FileResult::FAILED;
    return transferred(pageFileRead(offset, buffer, length), length);
}

FileResult fileWriteAt(FileHandle file, int32_t offset, const void* buffer, size_t length) {
    if (fileFaultDue(FileCall::WRITE_AT) || fileSeek(file, offset) != FileResult::OK) return FileResult::FAILED;
    return transferred(pageFileWrite(offset, buffer, length), length);
}

FileResult fileSync(FileHandle file) {
    return !fileFaultDue(FileCall::SYNC) && isOpen(file) ? FileResult::OK : FileResult::FAILED;
}

FileResult fileClose(FileHandle file) {
    return !fileFaultDue(FileCall::CLOSE) && isOpen(file) ? FileResult::OK : FileResult::FAILED;
}

bool fileSize(FileHandle file, uint64_t* size) {
    double length = pageFileSize();
    if (!isOpen(file) || length < 0) return false;
    *size = static_cast<uint64_t>(length);
    return true;
}

FileResult fileReadAtPosition(FileHandle file, uint64_t at, void* buffer, size_t length) {
    if (fileFaultDue(FileCall::READ_AT) || !isOpen(file) || at > MAX_POSITION) return FileResult::FAILED;
    return transferred(pageFileRead(static_cast<double>(at), buffer, length), length);
}

FileResult fileWriteAtPosition(FileHandle file, uint64_t at, const void* buffer, size_t length) {
    if (fileFaultDue(FileCall::WRITE_AT) || !isOpen(file) || at > MAX_POSITION) return FileResult::FAILED;
    return transferred(pageFileWrite(static_cast<double>(at), buffer, length), length);
}

// No emulator runs on the page's copy, and no other program can reach it:
// only a failed call leaves it unknown.
namespace {
bool imageLocked = true;
}  // namespace

bool fileLockImage(FileHandle file) {
    imageLocked = !fileFaultDue(FileCall::LOCK) && isOpen(file);
    return imageLocked;
}

void fileUnlockImage(FileHandle) {}

ImageUse fileImageUse() { return imageLocked ? ImageUse::FREE : ImageUse::CANNOT_TELL; }
