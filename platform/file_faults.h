// Lets tests make one call of the file services fail. Every platform's file
// layer asks fileFaultDue before each call; only the tests' build of it
// (DGSETUP_FILE_FAULTS, tests/common/file_faults.cpp) can answer yes, so the
// programs that ship carry none of the hook. The core never uses it.
#pragma once

enum class FileCall { OPEN, LOCK, SEEK, READ_BLOCK, READ_AT, WRITE_AT, SYNC, CLOSE };

#ifdef DGSETUP_FILE_FAULTS
// The next call of that kind fails as if the system had refused it (the
// real call is not made; a failed close still releases the descriptor).
void failNextFileCall(FileCall call);
// Runs action just before the next call of that kind is made (another
// program acting at that very moment); used up by that call likewise.
void beforeNextFileCall(FileCall call, void (*action)());
void clearFileFaults();

// For the file layers: whether this call is to fail; a fault is used up by
// the call it fails.
bool fileFaultDue(FileCall call);
#else
constexpr bool fileFaultDue(FileCall) { return false; }
#endif
