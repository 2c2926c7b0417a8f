// The page's file layer over a stand-in for the page's script: the picked
// file's bytes in memory, as the script lends them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/web/page_imports.h"
#include "platform/web/page_state.h"

namespace {

// These three variables are the script's side of the exchange: a test sets the file through pick,
// the page functions below serve it from memory, and the test then looks at picked to see what a
// write did.
std::string picked;  // the page's copy of the file
bool tooLong = false;
double lastPosition = -1;  // where the last read or write asked to be

// strncpy fills the rest of its range with zeros, so a short name leaves nothing behind of a
// longer one picked before it. lastPosition is not reset here.
void pick(const char* name, const std::string& bytes) {
    strncpy(pageFileName, name, PAGE_NAME_SIZE - 1);
    picked = bytes;
    tooLong = false;
}

}  // namespace

extern "C" {
// A size of -1 says that the page has a file it cannot read; the file layer must then refuse to
// open it, even under the right name.
double pageFileSize() { return tooLong ? -1 : static_cast<double>(picked.size()); }

// The position is recorded before it is clamped, so a test can see what was asked for even far
// past the end. With ten bytes picked, offset 8 and length 3 give from = 8 and count = 2; any
// offset from 10 on gives 0.
int32_t pageFileRead(double offset, void* buffer, size_t length) {
    lastPosition = offset;
    size_t from = std::min(static_cast<size_t>(offset), picked.size());
    size_t count = std::min(length, picked.size() - from);
    memcpy(buffer, picked.data() + from, count);
    return static_cast<int32_t>(count);
}

// A write that ends past the copy's end makes the copy longer first, and resize fills any gap with
// zeros; a write inside it leaves the length alone.
int32_t pageFileWrite(double position, const void* buffer, size_t length) {
    lastPosition = position;
    size_t offset = static_cast<size_t>(position);
    if (picked.size() < offset + length) picked.resize(offset + length);
    memcpy(&picked[static_cast<size_t>(offset)], buffer, length);
    return static_cast<int32_t>(length);
}
}

TEST(WebFile, OnlyThePickedNameOpensInEitherCase) {
    pick("dimguard.com", "abc");
    FileHandle file{};
    EXPECT_TRUE(fileOpen("DIMGUARD.COM", &file));
    EXPECT_TRUE(fileOpen("dimguard.com", &file));
    // One character too few and one too many: the names must match over their whole length, not
    // just as a prefix.
    EXPECT_FALSE(fileOpen("DIMGUARD.CO", &file));
    EXPECT_FALSE(fileOpen("DIMGUARD.COMX", &file));
    EXPECT_FALSE(fileOpen("", &file));
    tooLong = true;  // the page can not read it
    EXPECT_FALSE(fileOpen("DIMGUARD.COM", &file));
}

TEST(WebFile, ReadsBlocksToTheEndAndAShortReadIsShort) {
    std::string bytes(40000, 'x');
    // The last byte differs from the rest, so losing the end of the file shows in the comparison.
    bytes[39999] = 'y';
    pick("A.COM", bytes);
    FileHandle file{};
    ASSERT_TRUE(fileOpen("A.COM", &file));
    ASSERT_EQ(fileSeek(file, 0), FileResult::OK);
    std::string read;
    for (;;) {
        const uint8_t* data = nullptr;
        int32_t count = fileReadBlock(file, &data);
        // A negative count is a failure and 0 is the end. The ASSERT leaves the test before a
        // negative count could be cast to a huge size.
        ASSERT_GE(count, 0);
        if (count == 0) break;
        read.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
    }
    EXPECT_EQ(read, bytes);
    char tail[4];
    // 39998 + 2 is exactly the file's 40000 bytes, so this read is whole; asking for 4 at the same
    // place finds only 2.
    EXPECT_EQ(fileReadAt(file, 39998, tail, 2), FileResult::OK);
    EXPECT_EQ(std::string(tail, 2), "xy");
    EXPECT_EQ(fileReadAt(file, 39998, tail, 4), FileResult::CUT_SHORT);
    EXPECT_EQ(fileSeek(file, -1), FileResult::FAILED);
}

TEST(WebFile, WritesLandInThePagesCopy) {
    pick("A.COM", "0123456789");
    FileHandle file{};
    ASSERT_TRUE(fileOpen("a.com", &file));
    EXPECT_TRUE(fileLock(file));
    // Bytes 3 to 5, "345", become "abc" and the length stays 10.
    EXPECT_EQ(fileWriteAt(file, 3, "abc", 3), FileResult::OK);
    fileUnlock(file);
    EXPECT_TRUE(fileStillNamed(file));
    EXPECT_EQ(fileSync(file), FileResult::OK);
    EXPECT_EQ(fileClose(file), FileResult::OK);
    EXPECT_EQ(picked, "012abc6789");
}

// A disk image: positions past 4 GiB reach the script exact, the size too.
TEST(WebFile, ImagePositionsReachTheScriptWhole) {
    pick("DISK.IMG", "0123456789");
    FileHandle file{};
    ASSERT_TRUE(fileOpen("disk.img", &file));
    uint64_t size = 0;
    ASSERT_TRUE(fileSize(file, &size));
    EXPECT_EQ(size, 10u);
    char bytes[3];
    EXPECT_EQ(fileReadAtPosition(file, 4, bytes, 3), FileResult::OK);
    EXPECT_EQ(std::string(bytes, 3), "456");
    EXPECT_EQ(fileReadAtPosition(file, 8, bytes, 3), FileResult::CUT_SHORT);
    // This is 5368709123, above 2^32; cut to 32 bits it would arrive as 1073741827, and
    // lastPosition would show it.
    const uint64_t far = (uint64_t{5} << 30) + 3;
    EXPECT_EQ(fileReadAtPosition(file, far, bytes, 3), FileResult::CUT_SHORT);
    EXPECT_EQ(lastPosition, static_cast<double>(far));
    EXPECT_EQ(fileWriteAtPosition(file, 2, "ab", 2), FileResult::OK);
    EXPECT_EQ(picked, "01ab456789");
    EXPECT_TRUE(fileLockImage(file));
    fileUnlockImage(file);
    // 2^53 + 1 is the first whole number a double cannot hold. It would round to 2^53, a different
    // place, so the call must fail instead of reading there.
    EXPECT_EQ(fileReadAtPosition(file, (uint64_t{1} << 53) + 1, bytes, 1), FileResult::FAILED);
}

// The tests' hook: each kind of call fails once, and nothing is written.
TEST(WebFile, EachCallCanBeMadeToFailOnce) {
    pick("A.COM", "0123456789");
    FileHandle file{};
    // One armed fault is used up by one call of its kind, so the second fileOpen succeeds with
    // nothing reset between.
    failNextFileCall(FileCall::OPEN);
    EXPECT_FALSE(fileOpen("A.COM", &file));
    ASSERT_TRUE(fileOpen("A.COM", &file));
    const uint8_t* data = nullptr;
    char byte;
    failNextFileCall(FileCall::LOCK);
    EXPECT_FALSE(fileLock(file));
    failNextFileCall(FileCall::SEEK);
    EXPECT_EQ(fileSeek(file, 0), FileResult::FAILED);
    // The block reader returns a count, so its failure is -1; 0 would look like the end of the
    // file.
    failNextFileCall(FileCall::READ_BLOCK);
    EXPECT_EQ(fileReadBlock(file, &data), -1);
    failNextFileCall(FileCall::READ_AT);
    EXPECT_EQ(fileReadAt(file, 0, &byte, 1), FileResult::FAILED);
    failNextFileCall(FileCall::WRITE_AT);
    EXPECT_EQ(fileWriteAt(file, 0, "x", 1), FileResult::FAILED);
    failNextFileCall(FileCall::SYNC);
    EXPECT_EQ(fileSync(file), FileResult::FAILED);
    failNextFileCall(FileCall::CLOSE);
    EXPECT_EQ(fileClose(file), FileResult::FAILED);
    EXPECT_EQ(picked, "0123456789");
    // The handle is still usable after the close that was made to fail, so the second round needs
    // no new open.
    EXPECT_TRUE(fileLock(file));  // once each
    EXPECT_EQ(fileWriteAt(file, 0, "x", 1), FileResult::OK);
    EXPECT_EQ(picked, "x123456789");
    clearFileFaults();
}
