#include "plain_file.h"

namespace {

bool isSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

bool namesADevicePath(const wchar_t* name) {
    return isSlash(name[0]) && (isSlash(name[1]) || name[1] == L'?') && (name[2] == L'.' || name[2] == L'?') &&
           isSlash(name[3]);
}

}  // namespace

HANDLE openPlainFile(const wchar_t* name, BY_HANDLE_FILE_INFORMATION* info) {
    if (namesADevicePath(name)) return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, info) ||
        (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}
