// File services: the one target file, opened for update in place.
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

// Opens an existing file for reading and writing, without truncation.
// Names are matched the way DOS matches them: case does not count. A file
// marked read-only is refused, as DOS refuses it, whoever asks.
bool fileOpen(const char* name, FileHandle* file);

// Whether the name the file was opened by still leads to this very file:
// another program may have renamed, replaced or removed it since.
bool fileStillNamed(FileHandle file);

// Takes an exclusive advisory lock on the whole file for the save, waiting about 2 s at most.
bool fileLock(FileHandle file);
void fileUnlock(FileHandle file);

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
