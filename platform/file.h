// File services: existing files opened by name, for update in place or for
// reading only: the target, or a disk image that holds it. None is ever
// created or truncated.
#pragma once

#include <cstddef>
#include <cstdint>

struct FileHandle {
    int value;
};

enum class FileResult {
    OK,
    CUT_SHORT,  // fewer bytes than asked for: the file ended
    FAILED,     // the system reported an error
};

enum class FileAccess {
    UPDATE,  // reading and writing: a file marked read-only is refused
    READ,    // reading only: a read-only file opens too
};

// Why the last open failed, as far as the system tells.
enum class OpenFailure {
    NONE,
    NOT_FOUND,      // no such file, or no such folder on the way
    NO_PERMISSION,  // the system lets this user not open it so
    FOLDER,         // the name is a folder's
    NAME_TOO_LONG,
    READ_ONLY,    // marked read-only, or on a read-only disk: asked for UPDATE
    NOT_A_FILE,   // a device, a pipe, a raw disk: no file on a disk
    DEVICE_NAME,  // "\\.\", "\\?\" or "\??\": a form that reaches devices, never taken
    OTHER,
};

// Opens an existing file as access says, without truncation. Names are
// matched the way DOS matches them: case does not count. A file marked
// read-only is refused for UPDATE, as DOS refuses it, whoever asks.
bool fileOpenFor(FileAccess access, const char* name, FileHandle* file);
inline bool fileOpen(const char* name, FileHandle* file) { return fileOpenFor(FileAccess::UPDATE, name, file); }

// Why the last fileOpenFor returned false.
OpenFailure fileOpenFailure();

// Whether the name the file was opened by still leads to this very file:
// another program may have renamed, replaced or removed it since.
bool fileStillNamed(FileHandle file);

// Takes an exclusive advisory lock on the whole file for the save, waiting about 2 s at most.
bool fileLock(FileHandle file);
void fileUnlock(FileHandle file);

// Around a save's writes and its sync: the signals and console events that
// end a program (Ctrl-C, Ctrl-Break, a hangup, TERM, a closing console) wait
// until the release and act then, so that a record written in pieces (a
// file's clusters apart in a disk image) is never left half written. Nothing
// holds off SIGKILL, a crash of the system or a power cut.
void holdInterruptions();
void releaseInterruptions();

// Positions at offset bytes from the start of the file.
FileResult fileSeek(FileHandle file, int32_t offset);

// Reads the next block from the current position through the platform's own
// buffer: *data points at the bytes, valid until the next call. Returns the
// number of bytes (0 at the end of the file) or -1 when the read failed.
int32_t fileReadBlock(FileHandle file, const uint8_t** data);

// Reads or writes exactly length bytes at offset.
FileResult fileReadAt(FileHandle file, int32_t offset, void* buffer, size_t length);
FileResult fileWriteAt(FileHandle file, int32_t offset, const void* buffer, size_t length);

// Makes what was written durable, then closes. A plain close when nothing
// was written.
FileResult fileSync(FileHandle file);
FileResult fileClose(FileHandle file);

// Disk images, where a target may lie past 2 GiB: the file's size, and
// reads and writes of exactly length bytes at a 64-bit position.
bool fileSize(FileHandle file, uint64_t* size);
FileResult fileReadAtPosition(FileHandle file, uint64_t position, void* buffer, size_t length);
FileResult fileWriteAtPosition(FileHandle file, uint64_t position, const void* buffer, size_t length);

// An exclusive lock of the kind emulators hold shared on their disk images
// (QEMU: byte-range locks), over the whole file, not waited for: refused
// while a running emulator has the image open. Also refused while any other
// program has the image open, as far as the system can tell (DOSBox holds
// a mounted image open with no lock at all); where the system can not tell,
// refused too. Held through a save, it keeps new openers out where the
// system can (Linux: they wait until the unlock). Take it on the one handle
// this program has on the image.
bool fileLockImage(FileHandle file);
void fileUnlockImage(FileHandle file);

// Why the last fileLockImage returned false; FREE after one that locked.
enum class ImageUse {
    FREE,
    EMULATOR_LOCK,   // an emulator's lock is on it
    OPEN_ELSEWHERE,  // another program has it open (or mapped)
    CANNOT_TELL,     // the system gives this user no way to find out
};
ImageUse fileImageUse();
