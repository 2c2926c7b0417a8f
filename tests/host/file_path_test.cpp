// The target through the host's real file layer: its 64 KiB read blocks,
// fsync on a save, and targets that are no plain file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "expected_texts.h"
#include "platform/memory.h"
#include "sample_maker.h"
#include "scripted_console.h"
#include "storage/target_file.h"
#include "temp_dir.h"

namespace {

// Every fsync the file layer makes, seen through the linker's --wrap: the
// file it was for and what that file held at that moment.
struct SyncCall {
    ino_t inode;
    std::vector<uint8_t> content;
};
std::vector<SyncCall> syncCalls;

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    SyncCall call{};
    struct stat info {};
    if (fstat(fd, &info) == 0) {
        call.inode = info.st_ino;
        call.content.resize(static_cast<size_t>(info.st_size));
        if (pread(fd, call.content.data(), call.content.size(), 0) != info.st_size) call.content.clear();
    }
    syncCalls.push_back(call);
    return __real_fsync(fd);
}

namespace {

constexpr int32_t HOST_BLOCK = 256 * 1024;

struct FilePathTest : ::testing::Test {
    WorkingTempDir dir;
    std::string target = dir.file("DIMGUARD.COM");
    void SetUp() override {
        unsetenv("DGSETUP_MEMORY");
        syncCalls.clear();
    }
    ino_t targetInode() const {
        struct stat info {};
        EXPECT_EQ(stat(target.c_str(), &info), 0);
        return info.st_ino;
    }
};

// The search meets the file one read block at a time; a signature that
// starts on a block's last byte continues in a block read later, so the
// byte behind the block is not in memory yet; one that ends with a block's
// last byte is the last one the fast part of the search finds in it.
TEST_F(FilePathTest, ASignatureAcrossTheHostsReadBlocksIsFoundShownAndSaved) {
    SettingsRecord custom = defaultRecord();
    custom.delayTicks = custom.delayTicksCopy = 9 * 1092;
    custom.toggleKey = 0x3062;  // b
    for (int32_t offset :
         {HOST_BLOCK - 1, HOST_BLOCK - 20, HOST_BLOCK - 48, HOST_BLOCK - 49, 2 * HOST_BLOCK - 1, HOST_BLOCK}) {
        SampleLayout layout;
        layout.recordOffset = offset;
        layout.size = offset + 500;
        writeWholeFile(target, makeSample(custom, layout));
        ScriptedRun run = runScripted({}, typed("r"));
        EXPECT_EQ(run.status, 0) << offset;
        EXPECT_EQ(run.errors, "") << offset;
        EXPECT_EQ(run.output, settingsScreen(9, 'Z', 'L', 'B')) << offset;
        EXPECT_EQ(readWholeFile(target), makeSample(defaultRecord(), layout)) << offset;
    }
}

TEST_F(FilePathTest, ASaveMakesTheWrittenRecordDurableAQuitSyncsNothing) {
    SettingsRecord changed = defaultRecord();
    changed.toggleKey = 0x2064;
    writeWholeFile(target, makeSample(changed, SampleLayout{}));
    ScriptedRun quit = runScripted({}, typed("q"));
    EXPECT_EQ(quit.status, 0);
    EXPECT_TRUE(syncCalls.empty()) << "nothing written, nothing to sync";

    ScriptedRun run = runScripted({}, typed("r"));
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(syncCalls.size(), 1u) << "one fsync per save";
    EXPECT_EQ(syncCalls[0].inode, targetInode()) << "the target's own descriptor";
    EXPECT_EQ(syncCalls[0].content, makeSample(defaultRecord(), SampleLayout{})) << "after the record was written";
}

}  // namespace

namespace {

// Case is all that is ignored: a name is never matched by a longer or a
// shorter one.
TEST_F(FilePathTest, ACaseBlindNameMatchesOnlyWhole) {
    writeWholeFile(dir.file("dimguard.com"), {1, 2, 3});
    for (const char* name : {"DIMGUARD.CO", "DIMGUARD.COMX", "D", "DIMGUARD.COM.BAK"}) {
        FileHandle file;
        EXPECT_FALSE(fileOpen(dir.file(name).c_str(), &file)) << name;
    }
}

// Every part of a name is matched as DOS matches it; a part spelt as it
// stands wins, two that differ only in case leave the name unresolved.
TEST_F(FilePathTest, EveryPartOfANameIsMatchedCaseBlind) {
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("sub/Inner").c_str(), 0755), 0);
    writeWholeFile(dir.file("sub/Inner/dimguard.com"), {1, 2, 3});
    for (const char* name : {"SUB/INNER/DIMGUARD.COM", "Sub/inner/DimGuard.com", "sub/Inner/dimguard.com",
                             "./SUB/../sub/INNER/DIMGUARD.COM"}) {
        FileHandle file;
        ASSERT_TRUE(fileOpen(name, &file)) << name;
        EXPECT_EQ(fileClose(file), FileResult::OK);
    }
    ASSERT_EQ(mkdir(dir.file("SUB").c_str(), 0755), 0);
    FileHandle file;
    EXPECT_FALSE(fileOpen("Sub/INNER/DIMGUARD.COM", &file)) << "two folders only case tells apart";
    EXPECT_FALSE(fileOpen("SUB/INNER/DIMGUARD.COM", &file)) << "SUB as spelt, and nothing in it";
    ASSERT_TRUE(fileOpen("sub/INNER/DIMGUARD.COM", &file)) << "sub as spelt";
    fileClose(file);
    EXPECT_FALSE(fileOpen("SU/INNER/DIMGUARD.COM", &file));
}

// Whether the process sleeps in an open: /proc/PID/syscall gives the number
// of the call it is blocked in, and "running" while it is not blocked. A
// reader's open wakes a writer waiting for one at once, so a writer seen
// still asleep there right after some open was not let go by it.
bool sleepsInOpen(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(call >> number)) return false;
#ifdef SYS_open
    if (number == SYS_open) return true;
#endif
    return number == SYS_openat;
}

// A process blocked opening a FIFO to write; it ends once a reader opens it.
struct BlockedWriter {
    pid_t pid = -1;
    std::string fifo;
    explicit BlockedWriter(const std::string& path) : fifo(path) {
        EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
        pid = fork();
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            int fd = open(fifo.c_str(), O_WRONLY);
            _exit(fd >= 0 && write(fd, "x", 1) == 1 ? 0 : 1);
        }
        // Until it is inside its open, however long a loaded machine takes.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!sleepsInOpen(pid) && waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(sleepsInOpen(pid)) << "the writer never got to wait in its open";
    }
    // Whether it is still waiting for a reader.
    bool stillBlocked() const { return sleepsInOpen(pid); }
    ~BlockedWriter() {
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (reader >= 0) close(reader);
    }
};

// Naming a FIFO must not open it: that would let a writer blocked on it go
// on (and then die of SIGPIPE when we close), as the target or as the
// memory image.
TEST_F(FilePathTest, AFifoIsRefusedWithoutBeingOpened) {
    {
        BlockedWriter writer(dir.file("FF.COM"));
        FileHandle file;
        EXPECT_FALSE(fileOpen("FF.COM", &file));
        EXPECT_FALSE(fileOpen("ff.com", &file));
        EXPECT_TRUE(writer.stillBlocked()) << "the target's open let the writer go";
    }
    {
        BlockedWriter writer(dir.file("memory.img"));
        setenv("DGSETUP_MEMORY", "memory.img", 1);
        EXPECT_EQ(memoryOpen(), MemoryResult::FAILED);
        unsetenv("DGSETUP_MEMORY");
        EXPECT_TRUE(writer.stillBlocked()) << "the memory image's open let the writer go";
    }
}

}  // namespace
