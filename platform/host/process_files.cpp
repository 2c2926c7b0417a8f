#include "process_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

bool isNumber(const char* text) {
    if (*text == 0) return false;
    for (; *text != 0; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A process that ended while it was looked at holds nothing.
ProcessFiles unreadable() {
    return errno == ENOENT || errno == ESRCH ? ProcessFiles::NONE_OTHER : ProcessFiles::CANNOT_TELL;
}

// Room for /proc/PID/fd/N whatever readdir hands over.
constexpr size_t PROC_PATH_SIZE = 2 * 256 + 16;

ProcessFiles descriptorsOf(const char* pid, const struct stat& file) {
    char path[PROC_PATH_SIZE];
    snprintf(path, sizeof path, "/proc/%s/fd", pid);
    DIR* folder = opendir(path);
    if (folder == nullptr) return unreadable();
    ProcessFiles found = ProcessFiles::NONE_OTHER;
    while (const dirent* entry = readdir(folder)) {
        if (!isNumber(entry->d_name)) continue;
        char link[PROC_PATH_SIZE];
        snprintf(link, sizeof link, "/proc/%s/fd/%s", pid, entry->d_name);
        // stat follows the link to the very file, renamed or removed alike.
        struct stat target;
        if (stat(link, &target) == 0 && sameFile(target, file)) {
            found = ProcessFiles::HELD_ELSEWHERE;
            break;
        }
    }
    closedir(folder);
    return found;
}

// A mapping outlives the descriptor it was made from: the maps file names
// each mapped file by device (hex major:minor) and inode.
ProcessFiles mappingsOf(const char* pid, const struct stat& file) {
    char path[PROC_PATH_SIZE];
    snprintf(path, sizeof path, "/proc/%s/maps", pid);
    FILE* maps = fopen(path, "re");
    if (maps == nullptr) return unreadable();
    ProcessFiles found = ProcessFiles::NONE_OTHER;
    char line[512];
    bool lineStart = true;
    while (fgets(line, sizeof line, maps) != nullptr) {
        bool whole = strchr(line, '\n') != nullptr;
        if (lineStart) {
            unsigned major = 0, minor = 0;
            unsigned long long inode = 0;
            if (sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 && inode == file.st_ino &&
                makedev(major, minor) == file.st_dev) {
                found = ProcessFiles::HELD_ELSEWHERE;
                break;
            }
        }
        lineStart = whole;
    }
    // A maps file the kernel refuses to show reads as an error, not as empty.
    if (found == ProcessFiles::NONE_OTHER && ferror(maps)) found = ProcessFiles::CANNOT_TELL;
    fclose(maps);
    return found;
}

// Inside a PID namespace of its own (a container), or with /proc hiding
// others' processes, the processes seen are not all there are. The first
// namespace has the same number wherever it is looked at from.
constexpr ino_t FIRST_PID_NAMESPACE = 0xEFFFFFFC;

bool seesEveryProcess() {
    struct stat own, init;
    return stat("/proc/self/ns/pid", &own) == 0 && own.st_ino == FIRST_PID_NAMESPACE && stat("/proc/1", &init) == 0;
}

}  // namespace

ProcessFiles otherProcessesHolding(const struct stat& file) {
    ProcessFiles result = seesEveryProcess() ? ProcessFiles::NONE_OTHER : ProcessFiles::CANNOT_TELL;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return ProcessFiles::CANNOT_TELL;
    char self[24];
    snprintf(self, sizeof self, "%d", static_cast<int>(getpid()));
    while (const dirent* entry = readdir(proc)) {
        if (!isNumber(entry->d_name) || strcmp(entry->d_name, self) == 0) continue;
        // One process seen holding it settles it; one not seen into leaves
        // the answer open.
        for (ProcessFiles seen : {descriptorsOf(entry->d_name, file), mappingsOf(entry->d_name, file)}) {
            if (seen == ProcessFiles::HELD_ELSEWHERE) {
                closedir(proc);
                return seen;
            }
            if (seen == ProcessFiles::CANNOT_TELL) result = seen;
        }
    }
    closedir(proc);
    return result;
}
