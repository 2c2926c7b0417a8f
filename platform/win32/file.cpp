// The target file through the Windows file API. Names are case-blind there
// already. Others may read and write the file while it is open, as on
// Linux; the guarded save holds a lock of its own.
#include <windows.h>

#include "../file.h"
#include "../file_faults.h"
#include "plain_file.h"
#include "wide_name.h"

namespace {

constexpr DWORD BLOCK_SIZE = 64 * 1024;
uint8_t blockBuffer[BLOCK_SIZE];

constexpr DWORD LOCK_WAIT_MS = 2000;
constexpr DWORD LOCK_RETRY_MS = 50;

// The file as it was opened: by what name, and which file that was.
struct OpenedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    wchar_t name[OPENED_NAME_SIZE];
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    LONGLONG position;  // where the next block is read
};
OpenedFile opened;

OpenFailure lastFailure = OpenFailure::NONE;

HANDLE handleOf(FileHandle file) { return file.value == 1 ? opened.handle : INVALID_HANDLE_VALUE; }

// The name exactly as typed when it came from the command line: CP437
// only shows it, and has no code for most of what a name may hold.
bool typedName(const char* name, wchar_t (&wide)[WIDE_NAME_SIZE]) {
    const wchar_t* typed = typedArgument(name);
    if (typed == nullptr) return wideName(name, wide);
    for (size_t i = 0; i < WIDE_NAME_SIZE; ++i)
        if ((wide[i] = typed[i]) == 0) return true;
    return false;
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

OpenFailure fileOpenFailure() { return lastFailure; }

bool fileOpenFor(FileAccess access, const char* name, FileHandle* file) {
    lastFailure = OpenFailure::OTHER;
    if (fileFaultDue(FileCall::OPEN)) return false;
    static wchar_t wide[WIDE_NAME_SIZE];
    lastFailure = OpenFailure::NAME_TOO_LONG;
    if (!typedName(name, wide)) return false;
    // Only a file on a disk holds a record: NUL, CON or COM1 would hang the
    // search or take the save. A read-only file is refused for a change as
    // DOS refuses it, also where the system would let its owner write it
    // anyway.
    BY_HANDLE_FILE_INFORMATION info;
    static wchar_t openedBy[OPENED_NAME_SIZE];
    HANDLE handle = openPlainFile(wide, access, &info, openedBy, &lastFailure);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (access == FileAccess::UPDATE && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        CloseHandle(handle);
        lastFailure = OpenFailure::READ_ONLY;
        return false;
    }
    opened.handle = handle;
    for (size_t i = 0; i < OPENED_NAME_SIZE; ++i) opened.name[i] = openedBy[i];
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

namespace {

// Set while no save is under way: a console event that comes during one
// waits for it, then goes to the handlers as it would have.
HANDLE noSaveUnderWay = nullptr;

BOOL WINAPI afterTheSave(DWORD) {
    WaitForSingleObject(noSaveUnderWay, INFINITE);
    return FALSE;
}

}  // namespace

void holdInterruptions() {
    if (noSaveUnderWay == nullptr) {
        noSaveUnderWay = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        if (noSaveUnderWay == nullptr) return;
        // Added last, so asked first.
        SetConsoleCtrlHandler(afterTheSave, TRUE);
    }
    ResetEvent(noSaveUnderWay);
}

void releaseInterruptions() {
    if (noSaveUnderWay != nullptr) SetEvent(noSaveUnderWay);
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

bool fileSize(FileHandle file, uint64_t* size) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handleOf(file), &length) || length.QuadPart < 0) return false;
    *size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

FileResult fileReadAtPosition(FileHandle file, uint64_t position, void* buffer, size_t length) {
    if (fileFaultDue(FileCall::READ_AT) || position > static_cast<uint64_t>(INT64_MAX)) return FileResult::FAILED;
    return transfer(false, handleOf(file), static_cast<LONGLONG>(position), static_cast<uint8_t*>(buffer), length);
}

FileResult fileWriteAtPosition(FileHandle file, uint64_t position, const void* buffer, size_t length) {
    if (fileFaultDue(FileCall::WRITE_AT) || position > static_cast<uint64_t>(INT64_MAX)) return FileResult::FAILED;
    return transfer(true, handleOf(file), static_cast<LONGLONG>(position),
                    static_cast<uint8_t*>(const_cast<void*>(buffer)), length);
}

namespace {

constexpr DWORD SHARED = FILE_SHARE_READ | FILE_SHARE_WRITE;

ImageUse lastImageUse = ImageUse::FREE;

// What a refused handle or lock says of who has the image.
ImageUse useOf(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? ImageUse::OPEN_ELSEWHERE
                                                                             : ImageUse::CANNOT_TELL;
}

// Our handle on the image again, with other sharing, and the save's lock
// taken again on it when locking: the file must still be the one opened.
// On failure the old sharing is tried once more.
bool reopenSharing(DWORD share, bool locking) {
    OVERLAPPED whole = at(0);
    UnlockFileEx(opened.handle, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(opened.handle);
    const DWORD tries[] = {share, SHARED};
    for (DWORD sharing : tries) {
        HANDLE again = CreateFileW(opened.name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (locking && sharing == share)
            lastImageUse = again == INVALID_HANDLE_VALUE ? useOf(GetLastError()) : ImageUse::FREE;
        BY_HANDLE_FILE_INFORMATION info;
        if (again != INVALID_HANDLE_VALUE && identify(again, &info) && info.dwVolumeSerialNumber == opened.volume &&
            info.nFileIndexHigh == opened.indexHigh && info.nFileIndexLow == opened.indexLow) {
            opened.handle = again;
            if (sharing != share) return false;
            if (!locking ||
                LockFileEx(again, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
                return true;
            lastImageUse = useOf(GetLastError());
            return false;
        }
        // Another file by that name now: nothing to tell of the one opened.
        if (again != INVALID_HANDLE_VALUE) {
            CloseHandle(again);
            if (locking) lastImageUse = ImageUse::CANNOT_TELL;
        }
    }
    opened.handle = INVALID_HANDLE_VALUE;
    return false;
}

}  // namespace

// An emulator keeps its disk image open for writing: a handle that lets
// others only read can not be had while one runs (a sharing violation), and
// keeps one from starting until the save is done. Only Windows programs'
// handles count: under wine, Linux programs' opens are not seen.
bool fileLockImage(FileHandle file) {
    lastImageUse = ImageUse::CANNOT_TELL;
    if (fileFaultDue(FileCall::LOCK) || handleOf(file) == INVALID_HANDLE_VALUE) return false;
    return reopenSharing(FILE_SHARE_READ, true);
}

void fileUnlockImage(FileHandle file) {
    if (handleOf(file) != INVALID_HANDLE_VALUE) reopenSharing(SHARED, false);
}

ImageUse fileImageUse() { return lastImageUse; }
