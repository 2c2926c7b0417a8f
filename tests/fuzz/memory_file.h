// What the fuzz targets over files share: the one file they work on, kept
// in memory, and the check that stops the fuzzer when a property breaks.
#pragma once

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

inline int memoryFile() {
    static int fd = memfd_create("fuzzed", 0);
    if (fd < 0) abort();
    return fd;
}

inline void check(bool holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "broken: %s\n", what);
        abort();
    }
}
