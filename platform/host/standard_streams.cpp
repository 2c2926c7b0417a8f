#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool filled[STDERR_FILENO + 1];

}  // namespace

bool standardDescriptorsOpen() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        filled[fd] = true;
        // The ones below are open, so this one is the lowest free.
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return false;
    }
    return true;
}

bool standardDescriptorFilled(int fd) { return fd >= STDIN_FILENO && fd <= STDERR_FILENO && filled[fd]; }
