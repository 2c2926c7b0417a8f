// Which other processes have a file open, as /proc shows them: the way to
// tell for a user who may not take a lease on the file.
#pragma once

#include <sys/stat.h>

enum class ProcessFiles {
    NONE_OTHER,      // every process could be looked at, none holds it
    HELD_ELSEWHERE,  // another process has it open or mapped
    CANNOT_TELL,     // some process could not be looked at, or /proc hides some
};

// Whether a process other than this one has the file (device and inode of
// file) open or mapped.
ProcessFiles otherProcessesHolding(const struct stat& file);
