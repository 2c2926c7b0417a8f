/*
 * Compares the device and inode seen before the open with those of the descriptor, so a name
 * swapped in between gives -1.
 */
#include "regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int openRegularFile(const char* path, struct stat* info, int access) {
    struct stat named;
    if (stat(path, &named) != 0) return -1;
    if (!S_ISREG(named.st_mode)) {
        errno = S_ISDIR(named.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    // Non-blocking, in case the name was swapped for a FIFO meanwhile.
    int fd = open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int flags = fcntl(fd, F_GETFL);
    // The fstat must come first, since the tests after it read what it puts in info.
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_dev != named.st_dev ||
        info->st_ino != named.st_ino || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        // Set after close, which may itself change errno.
        errno = ENXIO;
        return -1;
    }
    return fd;
}
