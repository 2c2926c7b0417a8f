// Opening a file that must be a plain file, without the effects opening
// anything else can have.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

// Opens path for reading and writing (or as access says, O_RDONLY) when it
// names a regular file: the type is looked at first (opening a FIFO lets a
// writer blocked on it go on; a device may act on being opened), and what
// was opened is checked to be that very file. The descriptor (close-on-exec,
// blocking) with its status in *info, or -1 with errno saying why: EISDIR
// for a folder, ENXIO for anything else that is not a regular file.
int openRegularFile(const char* path, struct stat* info, int access = O_RDWR);
