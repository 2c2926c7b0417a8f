// Holds the save's lock on a target file, taken by this build's own file
// layer, until standard input ends: the other build's save meanwhile must
// wait for it and fail. Says "locked" once it holds the lock.
#include <cstdio>

#include "platform/file.h"

int main(int argc, char** argv) {
    FileHandle file{};
    if (argc != 2 || !fileOpen(argv[1], &file) || !fileLock(file)) {
        fputs("lock_holder: can not lock the file\n", stderr);
        return 1;
    }
    puts("locked");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    fileUnlock(file);
    return fileClose(file) == FileResult::OK ? 0 : 1;
}
