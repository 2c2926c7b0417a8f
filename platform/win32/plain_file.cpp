/*
 * Opens an existing file and gives back its handle only when the name reaches no device, converts
 * to one the system can open, and leads to a disk file that is no folder. openPlainFile sets *why
 * ahead of each of these steps, so an early return already carries its reason; failureOf works one
 * out from a system error.
 */
#include "plain_file.h"

namespace {

bool isSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

bool namesADevicePath(const wchar_t* name) {
    return isSlash(name[0]) && (isSlash(name[1]) || name[1] == L'?') && (name[2] == L'.' || name[2] == L'?') &&
           isSlash(name[3]);
}

// Returns the length without the zero, or room when the text and its zero do not fit: with room 4,
// "abc" gives 3 and "abcd" gives 4.
size_t copied(wchar_t* to, const wchar_t* from, size_t room) {
    size_t n = 0;
    for (; from[n] != 0; ++n) {
        if (n + 1 >= room) return room;
        to[n] = from[n];
    }
    to[n] = 0;
    return n;
}

// A folder or a read-only file refused with access denied is said to be one.
OpenFailure failureOf(DWORD error, const wchar_t* name) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return OpenFailure::NOT_FOUND;
        case ERROR_FILENAME_EXCED_RANGE: return OpenFailure::NAME_TOO_LONG;
        case ERROR_WRITE_PROTECT: return OpenFailure::READ_ONLY;
        case ERROR_ACCESS_DENIED: {
            DWORD attributes = GetFileAttributesW(name);
            if (attributes == INVALID_FILE_ATTRIBUTES) return OpenFailure::NO_PERMISSION;
            // Tested before read-only, since a folder can carry that attribute too.
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OpenFailure::FOLDER;
            if (attributes & FILE_ATTRIBUTE_READONLY) return OpenFailure::READ_ONLY;
            return OpenFailure::NO_PERMISSION;
        }
        default: return OpenFailure::OTHER;
    }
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
    // Copies forward within one buffer: the target starts at 4 or 7 and the source at 8 or 9, so
    // no character is overwritten before it is read. The zero at full[length] goes along.
    for (size_t i = from; i <= length; ++i) out[to++] = full[i];
    return true;
}

HANDLE openPlainFile(const wchar_t* name, FileAccess access, BY_HANDLE_FILE_INFORMATION* info,
                     wchar_t (&openedBy)[OPENED_NAME_SIZE], OpenFailure* why) {
    *why = OpenFailure::DEVICE_NAME;
    if (namesADevicePath(name)) return INVALID_HANDLE_VALUE;
    *why = OpenFailure::NAME_TOO_LONG;
    if (!openingName(name, openedBy)) return INVALID_HANDLE_VALUE;
    DWORD rights = access == FileAccess::READ ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE handle = CreateFileW(openedBy, rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *why = failureOf(GetLastError(), openedBy);
        return handle;
    }
    *why = OpenFailure::NOT_A_FILE;
    *info = {};
    // *info was cleared because the first test can end the condition before it is filled, and the
    // attributes are read below all the same.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, info) ||
        (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        if (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) *why = OpenFailure::FOLDER;
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    *why = OpenFailure::NONE;
    return handle;
}
