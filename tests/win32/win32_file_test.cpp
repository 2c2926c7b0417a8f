// The Windows file layer, the memory image and the output streams, against
// the real Windows API (under wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "environment.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/win32/plain_file.h"
#include "platform/win32/wide_name.h"
#include "sample_maker.h"
#include "temp_dir.h"

namespace {

// The EXPECT records a failed conversion but does not stop the test. Names go through wideName,
// whose own behaviour the Win32Names tests below check.
std::wstring wide(const std::string& name) {
    wchar_t converted[WIDE_NAME_SIZE];
    EXPECT_TRUE(wideName(name.c_str(), converted));
    return converted;
}

// Plays the other program: a second handle on a file that must already exist. It shares reading
// and writing, because Windows refuses an open whose sharing does not allow the access an earlier
// handle holds. The caller checks for INVALID_HANDLE_VALUE and closes the handle.
HANDLE openOther(const std::string& path) {
    return CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Each test gets its own folder holding a fresh sample. dir is declared before path because
// members are initialized in that order. A test closes what it opens before it ends, since a
// handle that does not share deletion would keep the folder from being removed.
struct Win32FileTest : ::testing::Test {
    TempDir dir;
    std::string path = dir.file("DIMGUARD.COM");
    FileHandle file{};
    void SetUp() override { writeWholeFile(path, makeSample(defaultRecord(), SampleLayout{})); }
};

// Wine as root, like Windows' backup privilege, would open it for writing.
TEST_F(Win32FileTest, TheReadOnlyAttributeIsRefused) {
    ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(fileOpen(path.c_str(), &file));
    // With only the attribute changed back, the same open must now succeed, which shows that the
    // attribute alone caused the refusal.
    ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(fileOpen(path.c_str(), &file));
    EXPECT_EQ(fileClose(file), FileResult::OK);
}

// A device would hang the search or take the save; a raw disk or volume
// behind \\.\ or \\?\ must never be written as a DIMGUARD file.
TEST_F(Win32FileTest, DevicesAndDevicePathsAreRefused) {
    // This names the existing, ordinary sample file, so only the prefix can be the reason for
    // refusing it.
    const std::string longForm = "\\\\?\\" + path;
    // Case and slash direction vary because Windows takes "nul" for "NUL" and "//./NUL" for
    // "\\.\NUL"; matching one spelling would not be enough. The last entry is a plain folder,
    // which must not open as a file either.
    for (const std::string& name :
         {std::string("NUL"), std::string("nul"), std::string("CON"), std::string("COM1"), std::string("\\\\.\\NUL"),
          std::string("//./NUL"), std::string("\\\\.\\C:"), std::string("\\\\.\\PhysicalDrive0"),
          std::string("\\??\\C:\\x"), longForm, dir.path.string()}) {
        EXPECT_FALSE(fileOpen(name.c_str(), &file)) << name;
    }
    EXPECT_TRUE(fileOpen(path.c_str(), &file)) << "the same file by its plain name";
    fileClose(file);
}

TEST_F(Win32FileTest, OthersMayReadAndWriteButNotRenameOrRemoveWhileItIsOpen) {
    ASSERT_TRUE(fileOpen(path.c_str(), &file));
    HANDLE other = openOther(path);
    EXPECT_NE(other, INVALID_HANDLE_VALUE) << "read and write sharing, as on Linux";
    // Closed before the rename and the removal, since this handle does not share deletion either
    // and would block both by itself. What refuses them now is the handle from fileOpen.
    CloseHandle(other);
    EXPECT_FALSE(MoveFileW(wide(path).c_str(), wide(dir.file("MOVED.COM")).c_str()));
    EXPECT_FALSE(DeleteFileW(wide(path).c_str()));
    EXPECT_TRUE(fileStillNamed(file));
    EXPECT_EQ(fileClose(file), FileResult::OK);
    EXPECT_FALSE(fileStillNamed(file)) << "a closed file is named by nothing";
}

TEST_F(Win32FileTest, TheSavesLockShutsOutAnotherWriterAndWaitsAboutTwoSeconds) {
    ASSERT_TRUE(fileOpen(path.c_str(), &file));
    HANDLE other = openOther(path);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // LockFileEx takes the start of the range from this structure, so zero means the first byte,
    // and the two MAXDWORD halves of the length reach past any end. It is cleared again before
    // each later call. Locks belong to the handle, so two handles in one process still shut each
    // other out.
    OVERLAPPED whole = {};
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fileLock(file));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that fileLock keeps trying instead of giving up at the first refusal;
    // the upper one shows that it does give up.
    EXPECT_GE(waited, 1.5);
    EXPECT_LE(waited, 5.0);
    whole = {};
    ASSERT_TRUE(UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &whole));

    ASSERT_TRUE(fileLock(file));
    whole = {};
    EXPECT_FALSE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        << "no other lock while the save holds its own";
    whole = {};
    // Without LOCKFILE_EXCLUSIVE_LOCK this asks for a shared lock, which Windows would grant
    // beside another shared one.
    EXPECT_FALSE(LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        << "not even a shared one: the save's lock is exclusive";
    fileUnlock(file);
    whole = {};
    EXPECT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        << "and the lock is let go after it";
    CloseHandle(other);
    fileClose(file);
}

TEST_F(Win32FileTest, PositionedReadsLeaveTheBlockReaderWhereItWas) {
    std::vector<uint8_t> bytes(100 * 1024);
    // Seven is odd, so the values repeat only after 256 bytes, and a read that is off by less than
    // that shows up. For example, offset 3 holds 21 and offset 10 holds 70.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    writeWholeFile(path, bytes);
    ASSERT_TRUE(fileOpen(path.c_str(), &file));
    ASSERT_EQ(fileSeek(file, 10), FileResult::OK);
    const uint8_t* data = nullptr;
    int32_t first = fileReadBlock(file, &data);
    ASSERT_GT(first, 0);
    EXPECT_EQ(data[0], bytes[10]);
    uint8_t four[4];
    ASSERT_EQ(fileReadAt(file, 3, four, 4), FileResult::OK);
    EXPECT_EQ(four[0], bytes[3]);
    int32_t second = fileReadBlock(file, &data);
    // Two blocks must cover the 102390 bytes after offset 10, so a block limit below half of that
    // fails here. The sum also shows that fileReadAt in between neither skipped nor repeated
    // anything.
    ASSERT_EQ(first + second, static_cast<int32_t>(bytes.size()) - 10);
    EXPECT_EQ(data[0], bytes[10 + static_cast<size_t>(first)]);
    EXPECT_EQ(fileReadBlock(file, &data), 0) << "the end";
    // Two bytes are left where four are asked for, and the next read starts beyond the end. Both
    // count as cut short, not as success.
    EXPECT_EQ(fileReadAt(file, static_cast<int32_t>(bytes.size()) - 2, four, 4), FileResult::CUT_SHORT);
    EXPECT_EQ(fileReadAt(file, static_cast<int32_t>(bytes.size()) + 5, four, 4), FileResult::CUT_SHORT);
    ASSERT_EQ(fileWriteAt(file, 1, "AB", 2), FileResult::OK);
    EXPECT_EQ(fileSync(file), FileResult::OK);
    EXPECT_EQ(fileClose(file), FileResult::OK);
    std::vector<uint8_t> after = readWholeFile(path);
    bytes[1] = 'A';
    bytes[2] = 'B';
    EXPECT_EQ(after, bytes);
}

struct Win32MemoryTest : ::testing::Test {
    TempDir dir;
    std::string image = dir.file("memory.img");
    // The environment belongs to the whole process, so a name left set would lead a later
    // memoryOpen to an image whose folder is gone.
    void TearDown() override { unsetVariable("DGSETUP_MEMORY"); }
};

TEST_F(Win32MemoryTest, TheImageIsNamedByTheVariableOrThereIsNone) {
    unsetVariable("DGSETUP_MEMORY");
    EXPECT_EQ(memoryOpen(), MemoryResult::ABSENT);
    setVariable("DGSETUP_MEMORY", dir.file("none.img").c_str());
    // A variable that names a file which is not there is a failure, unlike no variable at all,
    // which is merely ABSENT.
    EXPECT_EQ(memoryOpen(), MemoryResult::FAILED);
    setVariable("DGSETUP_MEMORY", "NUL");
    EXPECT_EQ(memoryOpen(), MemoryResult::FAILED) << "a device is no memory";
}

TEST_F(Win32MemoryTest, WritesStayInsideTheImageWhichNeverGrows) {
    writeWholeFile(image, std::vector<uint8_t>(0x20010, 0xCC));
    setVariable("DGSETUP_MEMORY", image.c_str());
    ASSERT_EQ(memoryOpen(), MemoryResult::OK);
    const char record[] = "ABCDE";
    // An address is segment * 16 + offset: 0x2000:0x000B is 0x2000B, and five bytes from there end
    // exactly at the image's size, 0x20010. One byte further on, the next write would cross the
    // end and is refused.
    EXPECT_EQ(memoryWrite(0x2000, 0x000B, record, 5), MemoryResult::OK);
    EXPECT_EQ(memoryWrite(0x2000, 0x000C, record, 5), MemoryResult::ABSENT);
    char back[5];
    EXPECT_EQ(memoryRead(0x2000, 0x000B, back, 5), MemoryResult::OK);
    EXPECT_EQ(std::string(back, 5), "ABCDE");
    EXPECT_EQ(memoryRead(0x2000, 0x000C, back, 5), MemoryResult::ABSENT);
    EXPECT_EQ(memoryWrite(0x1FFF, 0, "IN=", 3), MemoryResult::OK);
    uint16_t segment = 0;
    // The text lies at 0x1FFF0, the start of segment 0x1FFF. The range may run past the image's
    // end, as the match comes first. The search below stops at 0x1FFE, one segment short, and
    // finds nothing.
    EXPECT_EQ(memoryFindSegment(1, 0xFFFE, "IN=", 3, &segment), MemoryResult::OK);
    EXPECT_EQ(segment, 0x1FFF);
    EXPECT_EQ(memoryFindSegment(1, 0x1FFE, "IN=", 3, &segment), MemoryResult::ABSENT);
    memoryOpen();  // let go of the file
    unsetVariable("DGSETUP_MEMORY");
    memoryOpen();
    std::vector<uint8_t> after = readWholeFile(image);
    ASSERT_EQ(after.size(), 0x20010u);
    EXPECT_EQ(std::string(after.begin() + 0x1FFF0, after.begin() + 0x1FFF3), "IN=");
    // From 0x2000B to the end is five bytes, so this also shows that the refused write at 0x2000C
    // left no part of itself behind.
    EXPECT_EQ(std::string(after.begin() + 0x2000B, after.end()), "ABCDE");
}

// Standard output that is not a console gets the bytes, "\n" as CR LF.
TEST(Win32Output, AFileGetsTheBytesAndAFailedWriteIsReported) {
    TempDir dir;
    std::string path = dir.file("out.txt");
    HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE out = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // Checked before standard output is redirected, because a failed ASSERT returns at once and
    // would skip the line that puts it back.
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    // Six bytes go in and seven come out: only the "\n" gains a CR, while the control byte, the
    // high byte and the lone "\r" pass unchanged.
    bool written = writeText(Stream::STANDARD_OUTPUT, "a\nb\x01\xc9\r", 6);
    CloseHandle(out);
    // A handle without write access makes the system refuse the write, which writeText must report
    // as false.
    HANDLE readOnly = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, readOnly);
    bool refused = writeText(Stream::STANDARD_OUTPUT, "x", 1);
    CloseHandle(readOnly);
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    EXPECT_TRUE(written);
    EXPECT_FALSE(refused);
    std::vector<uint8_t> bytes = readWholeFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a\r\nb\x01\xc9\r");
}

TEST(Win32Names, ArgumentsComeInCp437AndGoBackAsTheyWere) {
    char out[32];
    // The result counts the terminator: twelve characters and the zero make 13.
    EXPECT_EQ(cp437Argument(L"DIMGUARD.COM", out, sizeof out), 13u);
    EXPECT_STREQ(out, "DIMGUARD.COM");
    cp437Argument(L"caf\u00E9\u2554", out, sizeof out);
    EXPECT_STREQ(out, "caf\x82\xC9");
    wchar_t back[WIDE_NAME_SIZE];
    ASSERT_TRUE(wideName(out, back));
    EXPECT_EQ(std::wstring(back), L"caf\u00E9\u2554");
    cp437Argument(L"\u20AC\U0001F600x", out, sizeof out);
    size_t typed = 0;
    cp437Argument(L"\u20AC\U0001F600x", out, sizeof out, &typed);
    EXPECT_STREQ(out, "??x") << "no code: '?', which no file name holds; a pair of units is one character";
    EXPECT_EQ(typed, 0u) << "the '?' was not typed";
    cp437Argument(L"-?\u0414", out, sizeof out, &typed);
    // Both the real '?' and the letter CP437 lacks come out as '?'; the count of 2 tells them
    // apart.
    EXPECT_EQ(typed, 2u);
    // Four bytes hold three characters and the terminator, so the rest is cut off and the text
    // still ends properly.
    EXPECT_EQ(cp437Argument(L"ABCDEF", out, 4), 4u);
    EXPECT_STREQ(out, "ABC");
    // As many letters as the buffer has places leave none for the terminator, so the name is
    // refused, not cut.
    std::string tooLong(WIDE_NAME_SIZE, 'A');
    EXPECT_FALSE(wideName(tooLong.c_str(), back));
}

// Windows' classic calls refuse a full path of 260 characters or more
// (wine does not): such a name is opened through "\\?\", whole.
TEST(Win32Names, LongNamesAreOpenedThroughTheLongForm) {
    static wchar_t out[OPENED_NAME_SIZE];
    ASSERT_TRUE(openingName(L"DIMGUARD.COM", out));
    EXPECT_EQ(std::wstring(out), L"DIMGUARD.COM") << "a short name as given";
    // 3 + 300 + 13 characters make 316, well over the limit.
    const std::wstring deep = L"C:\\" + std::wstring(300, L'a') + L"\\DIMGUARD.COM";
    ASSERT_TRUE(openingName(deep.c_str(), out));
    EXPECT_EQ(std::wstring(out), L"\\\\?\\" + deep);
    // Windows does not tidy a name behind "\\?\", so a '/' or "." left in it would be taken
    // literally.
    ASSERT_TRUE(openingName((L"C:/" + std::wstring(300, L'a') + L"/./DIMGUARD.COM").c_str(), out));
    EXPECT_EQ(std::wstring(out), L"\\\\?\\" + deep) << "the full path: no '/' or '.' left to the system";
    const std::wstring share = L"\\server\\share\\" + std::wstring(300, L'b');
    ASSERT_TRUE(openingName((L"\\\\" + share).c_str(), out));
    EXPECT_EQ(std::wstring(out), L"\\\\?\\UNC\\" + share);
    const std::wstring relative = std::wstring(300, L'c') + L"\\DIMGUARD.COM";
    ASSERT_TRUE(openingName(relative.c_str(), out));
    std::wstring got = out;
    EXPECT_EQ(got.substr(0, 4), L"\\\\?\\");
    // The full path depends on the working folder, so only the prefix and the ending can be
    // compared.
    EXPECT_EQ(got.substr(got.size() - relative.size()), relative);
    EXPECT_FALSE(openingName((L"C:\\" + std::wstring(OPENED_NAME_SIZE, L'd')).c_str(), out)) << "too long even so";
}

}  // namespace
