// Holds the save's lock on a target file, taken by this build's own file
// layer, until standard input ends: the other build's save meanwhile must
// wait for it and fail. Says "locked" once it holds the lock. With
// --shared it holds a shared lock on the whole file instead, as a program
// that only reads takes one (LockFileEx without LOCKFILE_EXCLUSIVE_LOCK,
// fcntl's F_RDLCK): a save must not write under that either.
#include <cstdio>
#include <cstring>

#include "platform/file.h"

#ifdef _WIN32
#include <windows.h>

namespace {

bool holdShared(const char* name) {
    HANDLE file =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    OVERLAPPED whole = {};
    return file != INVALID_HANDLE_VALUE && LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
}

}  // namespace
#else
#include <fcntl.h>

namespace {

bool holdShared(const char* name) {
    int fd = open(name, O_RDONLY);
    struct flock whole = {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    return fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
}

}  // namespace
#endif

int main(int argc, char** argv) {
    bool shared = argc == 3 && strcmp(argv[1], "--shared") == 0;
    FileHandle file{};
    if (shared ? !holdShared(argv[2]) : argc != 2 || !fileOpen(argv[1], &file) || !fileLock(file)) {
        fputs("lock_holder: can not lock the file\n", stderr);
        return 1;
    }
    puts("locked");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    // The system drops a shared lock with the program.
    if (shared) return 0;
    fileUnlock(file);
    return fileClose(file) == FileResult::OK ? 0 : 1;
}
