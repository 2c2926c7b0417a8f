// Opening a file that must be a plain file on a disk, for reading and
// writing, others sharing it: the target and the memory image alike.
#pragma once

// After our headers: its SHORT and the like would shadow our names.
#include <windows.h>

// The handle, the file's information in *info, or INVALID_HANDLE_VALUE.
// "\\.\", "\\?\" and "\??\" names are refused before opening: they reach
// devices and raw volumes past every check of a name. So is what opens but
// is no file on a disk (NUL, CON, COM1, a pipe) or is a folder or device.
HANDLE openPlainFile(const wchar_t* name, BY_HANDLE_FILE_INFORMATION* info);
