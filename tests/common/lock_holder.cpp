// Holds the save's lock on a target file, taken by this build's own file
// layer, until standard input ends: the other build's save meanwhile must
// wait for it and fail. Says "locked" once it holds the lock.
//
//   lock_holder FILE          the save's lock
//   lock_holder --open FILE   only the file open for writing, as a program
//                             that keeps it so (an emulator with a disk
//                             image mounted) holds it: no lock at all;
//                             says "held"
#include <cstdio>
#include <cstring>

#include "platform/file.h"

namespace {

void waitForEnd() {
    while (getchar() != EOF) {
    }
}

}  // namespace

int main(int argc, char** argv) {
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
    FileHandle file{};
    if (argc != 2 || !fileOpen(argv[1], &file) || !fileLock(file)) {
        fputs("lock_holder: can not lock the file\n", stderr);
        return 1;
    }
    puts("locked");
    fflush(stdout);
    waitForEnd();
    fileUnlock(file);
    return fileClose(file) == FileResult::OK ? 0 : 1;
}
