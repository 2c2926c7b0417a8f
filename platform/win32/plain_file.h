// Opening a file that must be a plain file on a disk, for reading and
// writing, others sharing it: the target and the memory image alike.
#pragma once

#include <cstddef>

#include "../file.h"

// HANDLE and BY_HANDLE_FILE_INFORMATION, below.
#include <windows.h>

// Room for the name a file is opened by: the longest "\\?\" name.
constexpr size_t OPENED_NAME_SIZE = 32768;

// The name a file is opened by: as given while its full path fits the
// system's classic 260 characters; else the full path behind "\\?\" (a
// share's "\\server\share\..." behind "\\?\UNC\"), which lifts that limit.
// False when it does not fit, or the full path is a device's.
bool openingName(const wchar_t* name, wchar_t (&out)[OPENED_NAME_SIZE]);

// The handle, opened for reading and writing or, as access says, reading
// only, the file's information in *info and the name it was opened by in
// openedBy; or INVALID_HANDLE_VALUE, and *why. "\\.\", "\\?\" and "\??\" names are
// refused before opening: they reach devices and raw volumes past every
// check of a name. So is what opens but is no file on a disk (NUL, CON,
// COM1, a pipe) or is a folder or device. Opened by openingName's name.
HANDLE openPlainFile(const wchar_t* name, FileAccess access, BY_HANDLE_FILE_INFORMATION* info,
                     wchar_t (&openedBy)[OPENED_NAME_SIZE], OpenFailure* why);
