// The target file through POSIX calls. DOS names are case-blind, so each
// part of a name that does not exist as spelt is looked up without regard
// to case.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "../command_line.h"
#include "../file.h"
#include "../file_faults.h"
#include "process_files.h"
#include "regular_file.h"

namespace {

// The search reads the whole file once, front to back: blocks this size go
// through the page cache a tenth or more faster than 64 KiB ones and still
// stay in the processor's cache for the scan that follows.
constexpr size_t BLOCK_SIZE = 256 * 1024;
alignas(4096) uint8_t blockBuffer[BLOCK_SIZE];  // page-aligned: the kernel copies fastest into it

// The file as it was opened: by what name, and which file that was.
struct OpenedFile {
    int fd = -1;
    char path[PATH_MAX];
    dev_t device;
    ino_t inode;
};
OpenedFile opened;

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether entry is the first length characters of part, case aside.
bool sameIgnoringCase(const char* entry, const char* part, size_t length) {
    size_t i = 0;
    for (; i < length && entry[i] != 0; ++i)
        if (asciiLower(entry[i]) != asciiLower(part[i])) return false;
    return i == length && entry[i] == 0;
}

// The one entry of the folder path[0, folderLength) that matches the part
// when case is ignored, put behind the folder in path; two or more such
// entries leave the part unresolved.
bool matchInFolder(char (&path)[PATH_MAX], size_t folderLength, const char* part, size_t length) {
    char folder[PATH_MAX];
    memcpy(folder, path, folderLength);
    folder[folderLength] = 0;
    DIR* dir = opendir(folderLength ? folder : ".");
    if (!dir) return false;
    int matches = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!sameIgnoringCase(entry->d_name, part, length)) continue;
        if (++matches > 1) break;
        size_t entryLength = strlen(entry->d_name);
        if (folderLength + entryLength >= sizeof path) {
            matches = 2;
            break;
        }
        memcpy(path + folderLength, entry->d_name, entryLength + 1);
    }
    closedir(dir);
    return matches == 1;
}

// The name with each part that does not exist as spelt replaced by the one
// entry of its folder that matches it case-blind, as DOS matches names.
bool resolveIgnoringCase(const char* name, char (&path)[PATH_MAX]) {
    size_t used = 0;
    const char* part = name;
    for (;;) {
        const char* slash = strchr(part, '/');
        size_t length = slash ? static_cast<size_t>(slash - part) : strlen(part);
        if (used + length + 1 >= sizeof path) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(path + used, part, length);
        path[used + length] = 0;
        struct stat info;
        if (length > 0 && lstat(path, &info) != 0) {
            if (errno != ENOENT || !matchInFolder(path, used, part, length)) return false;
            length = strlen(path + used);
        }
        used += length;
        if (!slash) return true;
        path[used++] = '/';
        part = slash + 1;
    }
}

FileResult transfer(bool writing, int fd, int64_t offset, uint8_t* bytes, size_t length) {
    if (offset < 0) return FileResult::FAILED;
    size_t done = 0;
    while (done < length) {
        off_t at = static_cast<off_t>(offset) + static_cast<off_t>(done);
        ssize_t n = writing ? pwrite(fd, bytes + done, length - done, at) : pread(fd, bytes + done, length - done, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileResult::FAILED;
        if (n == 0) return writing ? FileResult::FAILED : FileResult::CUT_SHORT;
        done += static_cast<size_t>(n);
    }
    return FileResult::OK;
}

}  // namespace

// Linux hands the program the very bytes typed.
size_t typedLength(const char*) { return SIZE_MAX; }

namespace {

OpenFailure lastFailure = OpenFailure::NONE;

bool failedOpen(OpenFailure why) {
    lastFailure = why;
    return false;
}

OpenFailure failureOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return OpenFailure::NOT_FOUND;
        case EACCES:
        case EPERM: return OpenFailure::NO_PERMISSION;
        case EISDIR: return OpenFailure::FOLDER;
        case ENAMETOOLONG: return OpenFailure::NAME_TOO_LONG;
        case EROFS: return OpenFailure::READ_ONLY;
        case ENXIO: return OpenFailure::NOT_A_FILE;
        default: return OpenFailure::OTHER;
    }
}

}  // namespace

OpenFailure fileOpenFailure() { return lastFailure; }

bool fileOpenFor(FileAccess access, const char* name, FileHandle* file) {
    lastFailure = OpenFailure::NONE;
    if (fileFaultDue(FileCall::OPEN)) return failedOpen(OpenFailure::OTHER);
    char path[PATH_MAX];
    if (strlen(name) >= sizeof path) return failedOpen(OpenFailure::NAME_TOO_LONG);
    errno = ENOENT;  // a part that matches no entry, or two
    if (!resolveIgnoringCase(name, path)) return failedOpen(failureOf(errno));
    // Only a plain file holds a record; a device or pipe would hang the
    // search. A file nobody may write is DOS's read-only file: root's
    // power to write it anyway is no reason to.
    constexpr mode_t ANY_WRITE = S_IWUSR | S_IWGRP | S_IWOTH;
    bool update = access == FileAccess::UPDATE;
    struct stat info;
    int fd = openRegularFile(path, &info, update ? O_RDWR : O_RDONLY);
    if (fd < 0) {
        int error = errno;
        // Not to be written by this user, nor by anyone: read-only.
        bool readOnly = error == EACCES && update && stat(path, &info) == 0 && (info.st_mode & ANY_WRITE) == 0;
        return failedOpen(readOnly ? OpenFailure::READ_ONLY : failureOf(error));
    }
    if (update && (info.st_mode & ANY_WRITE) == 0) {
        close(fd);
        return failedOpen(OpenFailure::READ_ONLY);
    }
    // Read ahead far for the search; the record is read and written again
    // by offset, which the advice does not hinder.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    opened.fd = fd;
    memcpy(opened.path, path, sizeof path);
    opened.device = info.st_dev;
    opened.inode = info.st_ino;
    file->value = fd;
    return true;
}

bool fileStillNamed(FileHandle file) {
    if (file.value != opened.fd) return false;
    struct stat now;
    if (stat(opened.path, &now) != 0) return false;
    return now.st_dev == opened.device && now.st_ino == opened.inode;
}

namespace {

// Two locks, both on the whole file, both exclusive: flock, which other
// Linux programs take, and a write lock by byte range from offset 0 to the
// end, which Windows programs take through wine or a Samba share (their
// LockFileEx becomes one). The range lock is of this open of the file (OFD),
// so that, as with flock, a second open is kept out and no other close drops
// it; a kernel without OFD locks gets the process's own.
bool lockRange(int fd, short type) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;  // to the end, however far it grows
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    return errno == EINVAL && fcntl(fd, F_SETLK, &range) == 0;
}

bool lockBoth(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    if (lockRange(fd, F_WRLCK)) return true;
    int error = errno;
    flock(fd, LOCK_UN);
    errno = error;
    return false;
}

}  // namespace

bool fileLock(FileHandle file) {
    if (fileFaultDue(FileCall::LOCK)) return false;
    constexpr int TRIES = 100;
    const struct timespec PAUSE = {0, 20 * 1000 * 1000};  // 100 of them: about 2 s
    for (int i = 0; i < TRIES; ++i) {
        if (lockBoth(file.value)) return true;
        if (errno != EWOULDBLOCK && errno != EACCES && errno != EINTR) return false;
        nanosleep(&PAUSE, nullptr);
    }
    return false;
}

void fileUnlock(FileHandle file) {
    lockRange(file.value, F_UNLCK);
    flock(file.value, LOCK_UN);
}

namespace {

sigset_t maskBefore;

}  // namespace

// Blocked, not ignored: what arrives meanwhile is delivered at the release.
void holdInterruptions() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&ending, number);
    sigprocmask(SIG_BLOCK, &ending, &maskBefore);
}

void releaseInterruptions() { sigprocmask(SIG_SETMASK, &maskBefore, nullptr); }

FileResult fileSeek(FileHandle file, int32_t offset) {
    if (fileFaultDue(FileCall::SEEK) || offset < 0) return FileResult::FAILED;
    return lseek(file.value, offset, SEEK_SET) == offset ? FileResult::OK : FileResult::FAILED;
}

int32_t fileReadBlock(FileHandle file, const uint8_t** data) {
    if (fileFaultDue(FileCall::READ_BLOCK)) return -1;
    for (;;) {
        ssize_t n = read(file.value, blockBuffer, BLOCK_SIZE);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        *data = blockBuffer;
        return static_cast<int32_t>(n);
    }
}

FileResult fileReadAt(FileHandle file, int32_t offset, void* buffer, size_t length) {
    if (fileFaultDue(FileCall::READ_AT)) return FileResult::FAILED;
    return transfer(false, file.value, offset, static_cast<uint8_t*>(buffer), length);
}

FileResult fileWriteAt(FileHandle file, int32_t offset, const void* buffer, size_t length) {
    if (fileFaultDue(FileCall::WRITE_AT)) return FileResult::FAILED;
    // pwrite never changes the bytes it is given.
    return transfer(true, file.value, offset, static_cast<uint8_t*>(const_cast<void*>(buffer)), length);
}

FileResult fileSync(FileHandle file) {
    if (fileFaultDue(FileCall::SYNC)) return FileResult::FAILED;
    return fsync(file.value) == 0 ? FileResult::OK : FileResult::FAILED;
}

FileResult fileClose(FileHandle file) {
    bool injected = fileFaultDue(FileCall::CLOSE);
    if (file.value == opened.fd) opened.fd = -1;
    // Never retried on EINTR: the descriptor is gone either way on Linux.
    int closed = close(file.value);
    return (closed == 0 && !injected) ? FileResult::OK : FileResult::FAILED;
}

bool fileSize(FileHandle file, uint64_t* size) {
    struct stat info;
    if (fstat(file.value, &info) != 0 || info.st_size < 0) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

FileResult fileReadAtPosition(FileHandle file, uint64_t position, void* buffer, size_t length) {
    if (fileFaultDue(FileCall::READ_AT) || position > static_cast<uint64_t>(INT64_MAX)) return FileResult::FAILED;
    return transfer(false, file.value, static_cast<int64_t>(position), static_cast<uint8_t*>(buffer), length);
}

FileResult fileWriteAtPosition(FileHandle file, uint64_t position, const void* buffer, size_t length) {
    if (fileFaultDue(FileCall::WRITE_AT) || position > static_cast<uint64_t>(INT64_MAX)) return FileResult::FAILED;
    return transfer(true, file.value, static_cast<int64_t>(position), static_cast<uint8_t*>(const_cast<void*>(buffer)),
                    length);
}

namespace {

ImageUse lastImageUse = ImageUse::FREE;

// The lease's break is told by SIGIO, which would end the program: ignored
// while the lease is held (the opener waits for the unlock either way).
struct sigaction sigioBefore;
bool leased = false;

bool lockImageRange(int fd, short type) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// A write lease is refused (EAGAIN) while any other descriptor on the file
// is open, in any process, this one's too, or a mapping of it exists. Only
// the file's owner (or CAP_LEASE) may take one; others look through /proc.
ImageUse takeLease(int fd) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGIO, &ignore, &sigioBefore);
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        leased = true;
        return ImageUse::FREE;
    }
    int error = errno;
    sigaction(SIGIO, &sigioBefore, nullptr);
    if (error == EAGAIN) return ImageUse::OPEN_ELSEWHERE;
    struct stat file;
    if ((error != EACCES && error != EPERM) || fstat(fd, &file) != 0) return ImageUse::CANNOT_TELL;
    switch (otherProcessesHolding(file)) {
        case ProcessFiles::NONE_OTHER: return ImageUse::FREE;
        case ProcessFiles::HELD_ELSEWHERE: return ImageUse::OPEN_ELSEWHERE;
        case ProcessFiles::CANNOT_TELL: break;
    }
    return ImageUse::CANNOT_TELL;
}

}  // namespace

// Open file description locks, as QEMU takes them: they conflict with its
// shared ones (bytes 100-101, 201, 203) whichever process holds them.
bool fileLockImage(FileHandle file) {
    lastImageUse = ImageUse::CANNOT_TELL;
    if (fileFaultDue(FileCall::LOCK)) return false;
    if (!lockImageRange(file.value, F_WRLCK)) {
        if (errno == EAGAIN || errno == EACCES) lastImageUse = ImageUse::EMULATOR_LOCK;
        return false;
    }
    lastImageUse = takeLease(file.value);
    if (lastImageUse == ImageUse::FREE) return true;
    lockImageRange(file.value, F_UNLCK);
    return false;
}

void fileUnlockImage(FileHandle file) {
    if (leased) {
        fcntl(file.value, F_SETLEASE, F_UNLCK);
        sigaction(SIGIO, &sigioBefore, nullptr);
        leased = false;
    }
    lockImageRange(file.value, F_UNLCK);
}

ImageUse fileImageUse() { return lastImageUse; }
