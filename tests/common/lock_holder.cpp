// Holds the save's lock on a target file, taken by this build's own file
// layer, until standard input ends: the other build's save meanwhile must
// wait for it and fail. Says "locked" once it holds the lock.
//
//   lock_holder FILE           the save's lock
//   lock_holder --shared FILE  a shared lock on the whole file instead, as a
//                              program that only reads takes one (LockFileEx
//                              without LOCKFILE_EXCLUSIVE_LOCK, fcntl's
//                              F_RDLCK): a save must not write under that
//                              either
//   lock_holder --open FILE    only the file open for writing, as a program
//                              that keeps it so (an emulator with a disk
//                              image mounted) holds it: no lock at all;
//                              says "held"
//   lock_holder --map FILE     (not on Windows) only a mapping of the file,
//                              its descriptor closed again; says "held"
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/file.h"

namespace {

void waitForEnd() {
    while (getchar() != EOF) {
    }
}

#ifdef _WIN32
bool holdShared(const char* name) {
    HANDLE file =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    OVERLAPPED whole = {};
    return file != INVALID_HANDLE_VALUE && LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
}
#else
bool holdShared(const char* name) {
    int fd = open(name, O_RDONLY);
    struct flock whole = {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    return fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    if (argc == 3 && strcmp(argv[1], "--map") == 0) {
        int fd = open(argv[2], O_RDONLY);
        void* mapped = fd < 0 ? MAP_FAILED : mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED || close(fd) != 0) {
            fputs("lock_holder: can not map the file\n", stderr);
            return 1;
        }
        puts("held");
        fflush(stdout);
        waitForEnd();
        return munmap(mapped, 4096) == 0 ? 0 : 1;
    }
#endif
    if (argc == 3 && strcmp(argv[1], "--open") == 0) {
        // The C library's open: on Windows it lets others read and write.
        FILE* held = fopen(argv[2], "r+b");
        if (held == nullptr) {
            fputs("lock_holder: can not open the file\n", stderr);
            return 1;
        }
        puts("held");
        fflush(stdout);
        waitForEnd();
        return fclose(held) == 0 ? 0 : 1;
    }
    bool shared = argc == 3 && strcmp(argv[1], "--shared") == 0;
    FileHandle file{};
    if (shared ? !holdShared(argv[2]) : argc != 2 || !fileOpen(argv[1], &file) || !fileLock(file)) {
        fputs("lock_holder: can not lock the file\n", stderr);
        return 1;
    }
    puts("locked");
    fflush(stdout);
    waitForEnd();
    // The system drops a shared lock with the program.
    if (shared) return 0;
    fileUnlock(file);
    return fileClose(file) == FileResult::OK ? 0 : 1;
}
