// The target file through the Windows file API. Names are case-blind there
// already. Others may read and write the file while it is open, as on
// Linux; the guarded save holds a lock of its own.
#include <windows.h>

#include "../file.h"
#include "../file_faults.h"
#include "wide_name.h"

namespace {

constexpr DWORD BLOCK_SIZE = 64 * 1024;
uint8_t blockBuffer[BLOCK_SIZE];

constexpr DWORD LOCK_WAIT_MS = 2000;
constexpr DWORD LOCK_RETRY_MS = 50;

// The file as it was opened: by what name, and which file that was.
struct OpenedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    wchar_t name[WIDE_NAME_SIZE];
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    LONGLONG position;  // where the next block is read
};
OpenedFile opened;

HANDLE handleOf(FileHandle file) { return file.value == 1 ? opened.handle : INVALID_HANDLE_VALUE; }

bool isSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

// "\\.\", "\\?\" and "\??\" reach devices and raw disks past every check
// of a name; none of them names a DIMGUARD file.
bool namesADevicePath(const wchar_t* name) {
    return isSlash(name[0]) && (isSlash(name[1]) || name[1] == L'?') && (name[2] == L'.' || name[2] == L'?') &&
           isSlash(name[3]);
}

OVERLAPPED at(LONGLONG offset) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

// Positioned: the block reader's place is its own.
FileResult transfer(bool writing, HANDLE handle, LONGLONG offset, uint8_t* bytes, size_t length) {
    if (offset < 0 || handle == INVALID_HANDLE_VALUE) return FileResult::FAILED;
    size_t done = 0;
    while (done < length) {
        OVERLAPPED where = at(offset + static_cast<LONGLONG>(done));
        DWORD count = static_cast<DWORD>(length - done);
        DWORD moved = 0;
        BOOL ok = writing ? WriteFile(handle, bytes + done, count, &moved, &where)
                          : ReadFile(handle, bytes + done, count, &moved, &where);
        if (!ok) return !writing && GetLastError() == ERROR_HANDLE_EOF ? FileResult::CUT_SHORT : FileResult::FAILED;
        if (moved == 0) return writing ? FileResult::FAILED : FileResult::CUT_SHORT;
        done += moved;
    }
    return FileResult::OK;
}

bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
    return GetFileInformationByHandle(handle, info) != FALSE;
}

}  // namespace

bool fileOpen(const char* name, FileHandle* file) {
    if (fileFaultDue(FileCall::OPEN)) return false;
    wchar_t wide[WIDE_NAME_SIZE];
    if (!wideName(name, wide) || namesADevicePath(wide)) return false;
    HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // Only a file on a disk holds a record: NUL, CON or COM1 would hang the
    // search or take the save. A read-only file is refused as DOS refuses
    // it, also where the system would let its owner write it anyway.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !identify(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        CloseHandle(handle);
        return false;
    }
    opened.handle = handle;
    for (size_t i = 0; i < WIDE_NAME_SIZE; ++i) opened.name[i] = wide[i];
    opened.volume = info.dwVolumeSerialNumber;
    opened.indexHigh = info.nFileIndexHigh;
    opened.indexLow = info.nFileIndexLow;
    opened.position = 0;
    file->value = 1;
    return true;
}

bool fileStillNamed(FileHandle file) {
    if (handleOf(file) == INVALID_HANDLE_VALUE) return false;
    HANDLE now = CreateFileW(opened.name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (now == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool same = identify(now, &info) && info.dwVolumeSerialNumber == opened.volume &&
                info.nFileIndexHigh == opened.indexHigh && info.nFileIndexLow == opened.indexLow;
    CloseHandle(now);
    return same;
}

FileResult fileSeek(FileHandle file, int32_t offset) {
    if (fileFaultDue(FileCall::SEEK) || offset < 0 || handleOf(file) == INVALID_HANDLE_VALUE) return FileResult::FAILED;
    opened.position = offset;
    return FileResult::OK;
}

int32_t fileReadBlock(FileHandle file, const uint8_t** data) {
    if (fileFaultDue(FileCall::READ_BLOCK)) return -1;
    HANDLE handle = handleOf(file);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED where = at(opened.position);
    DWORD count = 0;
    if (!ReadFile(handle, blockBuffer, BLOCK_SIZE, &count, &where) && GetLastError() != ERROR_HANDLE_EOF) return -1;
    opened.position += count;
    *data = blockBuffer;
    return static_cast<int32_t>(count);
}

FileResult fileReadAt(FileHandle file, int32_t offset, void* buffer, size_t length) {
    if (fileFaultDue(FileCall::READ_AT)) return FileResult::FAILED;
    return transfer(false, handleOf(file), offset, static_cast<uint8_t*>(buffer), length);
}

FileResult fileWriteAt(FileHandle file, int32_t offset, const void* buffer, size_t length) {
    if (fileFaultDue(FileCall::WRITE_AT)) return FileResult::FAILED;
    // WriteFile never changes the bytes it is given.
    return transfer(true, handleOf(file), offset, static_cast<uint8_t*>(const_cast<void*>(buffer)), length);
}

bool fileLock(FileHandle file) {
    if (fileFaultDue(FileCall::LOCK)) return false;
    HANDLE handle = handleOf(file);
    if (handle == INVALID_HANDLE_VALUE) return false;
    for (DWORD waited = 0;; waited += LOCK_RETRY_MS) {
        OVERLAPPED whole = at(0);
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
            return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION || waited >= LOCK_WAIT_MS) return false;
        Sleep(LOCK_RETRY_MS);
    }
}

void fileUnlock(FileHandle file) {
    OVERLAPPED whole = at(0);
    UnlockFileEx(handleOf(file), 0, MAXDWORD, MAXDWORD, &whole);
}

FileResult fileSync(FileHandle file) {
    if (fileFaultDue(FileCall::SYNC)) return FileResult::FAILED;
    return FlushFileBuffers(handleOf(file)) ? FileResult::OK : FileResult::FAILED;
}

FileResult fileClose(FileHandle file) {
    bool injected = fileFaultDue(FileCall::CLOSE);
    HANDLE handle = handleOf(file);
    if (handle == INVALID_HANDLE_VALUE) return FileResult::FAILED;
    opened.handle = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) && !injected ? FileResult::OK : FileResult::FAILED;
}
