// The real-mode address space, taken from the file DGSETUP_MEMORY names,
// as on Linux: the byte at segment:offset lies at file offset
// segment * 16 + offset. Positioned reads and writes, never mapped, so an
// emulator whose guest RAM is that file sees the update at once. Without
// the variable there is no resident copy to find.
#include <windows.h>

#include "../memory.h"
#include "../pc/memory_image.h"
#include "plain_file.h"

namespace {

HANDLE image = INVALID_HANDLE_VALUE;

constexpr DWORD NAME_ROOM = 32768;
wchar_t imageName[NAME_ROOM];

void release() {
    if (image != INVALID_HANDLE_VALUE) CloseHandle(image);
    image = INVALID_HANDLE_VALUE;
}

OVERLAPPED at(uint64_t address) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(address);
    where.OffsetHigh = static_cast<DWORD>(address >> 32);
    return where;
}

}  // namespace

bool isMemoryImageOpen() { return image != INVALID_HANDLE_VALUE; }

int64_t memoryImageRead(uint64_t address, void* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        OVERLAPPED where = at(address + done);
        DWORD got = 0;
        if (!ReadFile(image, static_cast<uint8_t*>(buffer) + done, static_cast<DWORD>(length - done), &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

bool memoryImageWrite(uint64_t address, const uint8_t* bytes, size_t length) {
    OVERLAPPED where = at(address);
    DWORD written = 0;
    return WriteFile(image, bytes, static_cast<DWORD>(length), &written, &where) && written == length;
}

int64_t memoryImageLength() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(image, &size)) return -1;
    return size.QuadPart;
}

MemoryResult memoryOpen() {
    release();
    DWORD length = GetEnvironmentVariableW(L"DGSETUP_MEMORY", imageName, NAME_ROOM);
    if (length == 0) return MemoryResult::ABSENT;
    if (length >= NAME_ROOM) return MemoryResult::FAILED;
    // A plain file, as the target must be: never a device, a raw volume or
    // a name past the system's checks of names.
    BY_HANDLE_FILE_INFORMATION info;
    static wchar_t openedBy[OPENED_NAME_SIZE];
    OpenFailure why;
    HANDLE handle = openPlainFile(imageName, FileAccess::UPDATE, &info, openedBy, &why);
    if (handle == INVALID_HANDLE_VALUE) return MemoryResult::FAILED;
    image = handle;
    return MemoryResult::OK;
}
