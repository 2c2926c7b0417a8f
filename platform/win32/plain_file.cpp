#include "plain_file.h"

namespace {

bool isSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

bool namesADevicePath(const wchar_t* name) {
    return isSlash(name[0]) && (isSlash(name[1]) || name[1] == L'?') && (name[2] == L'.' || name[2] == L'?') &&
           isSlash(name[3]);
}

size_t copied(wchar_t* to, const wchar_t* from, size_t room) {
    size_t n = 0;
    for (; from[n] != 0; ++n) {
        if (n + 1 >= room) return room;
        to[n] = from[n];
    }
    to[n] = 0;
    return n;
}

}  // namespace

bool openingName(const wchar_t* name, wchar_t (&out)[OPENED_NAME_SIZE]) {
    constexpr size_t PREFIX = 8;  // "\\?\UNC\"
    wchar_t* full = out + PREFIX;
    DWORD length = GetFullPathNameW(name, OPENED_NAME_SIZE - PREFIX, full, nullptr);
    if (length == 0 || length >= OPENED_NAME_SIZE - PREFIX) return false;
    if (length < MAX_PATH) return copied(out, name, OPENED_NAME_SIZE) < OPENED_NAME_SIZE;
    if (namesADevicePath(full)) return false;
    bool share = isSlash(full[0]) && isSlash(full[1]);
    const wchar_t* prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
    size_t prefixLength = share ? 7 : 4;
    // A share's path keeps one of its two leading slashes after "UNC".
    size_t from = share ? 1 : 0;
    size_t to = 0;
    for (; to < prefixLength; ++to) out[to] = prefix[to];
    for (size_t i = from; i <= length; ++i) out[to++] = full[i];
    return true;
}

HANDLE openPlainFile(const wchar_t* name, BY_HANDLE_FILE_INFORMATION* info, wchar_t (&openedBy)[OPENED_NAME_SIZE]) {
    if (namesADevicePath(name) || !openingName(name, openedBy)) return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileW(openedBy, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, info) ||
        (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}
