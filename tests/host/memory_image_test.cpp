// The host's memory services over an image file: how the copy reaches the
// file, and the marker search. Linked with pwrite wrapped, so every write
// the services make is seen as the system gets it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "sample_maker.h"
#include "temp_dir.h"

namespace {

struct WriteCall {
    off_t address;
    std::vector<uint8_t> bytes;
    bool operator==(const WriteCall&) const = default;
};

std::vector<WriteCall> writes;

}  // namespace

extern "C" ssize_t __real_pwrite(int fd, const void* buffer, size_t length, off_t offset);
extern "C" ssize_t __wrap_pwrite(int fd, const void* buffer, size_t length, off_t offset) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    writes.push_back({offset, std::vector<uint8_t>(bytes, bytes + length)});
    return __real_pwrite(fd, buffer, length, offset);
}

namespace {

void PrintTo(const WriteCall& call, std::ostream* out) {
    *out << "at 0x" << std::hex << call.address << std::dec << ", " << call.bytes.size() << " byte(s)";
}

constexpr size_t IMAGE_SIZE = 0x100000 + 0x10000;

struct MemoryImageTest : ::testing::Test {
    TempDir dir;
    std::string imagePath = dir.file("memory.img");
    std::vector<uint8_t> image = std::vector<uint8_t>(IMAGE_SIZE, 0);

    void open() {
        ASSERT_TRUE(writeWholeFile(imagePath, image));
        setenv("DGSETUP_MEMORY", imagePath.c_str(), 1);
        ASSERT_EQ(memoryOpen(), MemoryResult::OK);
        writes.clear();
    }
    void TearDown() override { unsetenv("DGSETUP_MEMORY"); }
};

TEST_F(MemoryImageTest, TheCopyGoesWordByWordInRisingOrderThenTheLastByte) {
    open();
    uint8_t record[73];
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_EQ(memoryWrite(0x1234, 3, record, sizeof record), MemoryResult::OK);

    std::vector<WriteCall> expected;
    const off_t at = 0x12340 + 3;
    for (size_t i = 0; i + 2 <= sizeof record; i += 2)
        expected.push_back({at + static_cast<off_t>(i), {record[i], record[i + 1]}});
    expected.push_back({at + 72, {record[72]}});
    EXPECT_EQ(writes, expected);
    std::copy_n(record, sizeof record, image.begin() + at);
    EXPECT_EQ(readWholeFile(imagePath), image);
}

TEST_F(MemoryImageTest, TheMarkerSearchLooksAtEachSegmentsFirstBytesWithinTheRange) {
    struct Case {
        const char* name;
        uint16_t first, last;
        std::vector<uint32_t> placedAt;  // addresses where "IN=" is put
        size_t imageSize;
        MemoryResult result;
        uint16_t segment;
    };
    const Case cases[] = {
        {"the lowest of several",
         1,
         0xFFFE,
         {0x9000 * 16, 0x1234 * 16, 0x5000 * 16},
         IMAGE_SIZE,
         MemoryResult::OK,
         0x1234},
        {"not between segments",
         1,
         0xFFFE,
         {0x1234 * 16 + 1, 0x1234 * 16 + 8, 0x1235 * 16 + 15},
         IMAGE_SIZE,
         MemoryResult::ABSENT,
         0},
        {"the first of the range counts", 0x1234, 0x2000, {0x1234 * 16}, IMAGE_SIZE, MemoryResult::OK, 0x1234},
        {"the last of the range counts", 0x1000, 0x1234, {0x1234 * 16}, IMAGE_SIZE, MemoryResult::OK, 0x1234},
        {"below the range", 0x1235, 0xFFFE, {0x1234 * 16}, IMAGE_SIZE, MemoryResult::ABSENT, 0},
        {"above the range", 1, 0x1233, {0x1234 * 16}, IMAGE_SIZE, MemoryResult::ABSENT, 0},
        {"the top segment", 1, 0xFFFF, {0xFFFF * 16}, IMAGE_SIZE, MemoryResult::OK, 0xFFFF},
        {"the last of a read", 1, 0xFFFE, {0x1000 * 16}, IMAGE_SIZE, MemoryResult::OK, 0x1000},
        {"the first of the next read", 1, 0xFFFE, {0x1001 * 16}, IMAGE_SIZE, MemoryResult::OK, 0x1001},
        {"cut off by the image's end", 1, 0xFFFE, {0x4000 * 16}, 0x4000 * 16 + 2, MemoryResult::ABSENT, 0},
        {"just within the image", 1, 0xFFFE, {0x4000 * 16}, 0x4000 * 16 + 3, MemoryResult::OK, 0x4000},
        {"an image that ends below the range", 0x5000, 0xFFFE, {}, 0x4000 * 16, MemoryResult::ABSENT, 0},
    };
    for (const Case& c : cases) {
        image.assign(IMAGE_SIZE, 0);
        for (uint32_t address : c.placedAt) memcpy(&image[address], "IN=", 3);
        image.resize(c.imageSize);
        open();
        uint16_t segment = 0;
        EXPECT_EQ(memoryFindSegment(c.first, c.last, "IN=", 3, &segment), c.result) << c.name;
        if (c.result == MemoryResult::OK) {
            EXPECT_EQ(segment, c.segment) << c.name;
        }
    }
    // The whole pattern must stand there, not its first byte alone.
    image.assign(IMAGE_SIZE, 0);
    memcpy(&image[0x0100 * 16], "IN-", 3);
    memcpy(&image[0x0200 * 16], "IN=", 3);
    open();
    uint16_t segment = 0;
    EXPECT_EQ(memoryFindSegment(1, 0xFFFE, "IN=", 3, &segment), MemoryResult::OK);
    EXPECT_EQ(segment, 0x0200);
    EXPECT_EQ(memoryFindSegment(1, 0xFFFE, "IN", 2, &segment), MemoryResult::OK);
    EXPECT_EQ(segment, 0x0100);
}

// The pattern's length: 1 to 16 bytes, all of them compared.
TEST_F(MemoryImageTest, TheMarkerSearchTakesPatternsOfOneToSixteenBytes) {
    const char longest[] = "0123456789ABCDEFG";
    memcpy(&image[0x0300 * 16], longest, 16);
    memcpy(&image[0x0200 * 16], longest, 15);  // its last byte differs
    open();
    uint16_t segment = 0;
    EXPECT_EQ(memoryFindSegment(1, 0xFFFE, longest, 16, &segment), MemoryResult::OK);
    EXPECT_EQ(segment, 0x0300);
    EXPECT_EQ(memoryFindSegment(1, 0xFFFE, longest, 17, &segment), MemoryResult::ABSENT);
    EXPECT_EQ(memoryFindSegment(1, 0xFFFE, longest, 0, &segment), MemoryResult::ABSENT);
}

// Reads and writes reach up to a segment's last byte, never beyond; a copy
// of even length ends with a whole word.
TEST_F(MemoryImageTest, ReadsAndWritesEndAtTheSegmentsLastByte) {
    for (size_t i = 0; i < 16; ++i) image[0x2000 * 16 + 0xFFF0 + i] = static_cast<uint8_t>(i + 1);
    open();
    uint8_t bytes[16];
    EXPECT_EQ(memoryRead(0x2000, 0xFFF0, bytes, 16), MemoryResult::OK);
    EXPECT_EQ(bytes[15], 16);
    EXPECT_EQ(memoryRead(0x2000, 0xFFF1, bytes, 16), MemoryResult::ABSENT);
    EXPECT_EQ(memoryWrite(0x2000, 0xFFF1, bytes, 16), MemoryResult::ABSENT);
    EXPECT_TRUE(writes.empty());

    const uint8_t four[] = {0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(memoryWrite(0x2000, 0xFFFC, four, 4), MemoryResult::OK);
    const off_t at = 0x2000 * 16 + 0xFFFC;
    EXPECT_EQ(writes, (std::vector<WriteCall>{{at, {0xA1, 0xB2}}, {at + 2, {0xC3, 0xD4}}}));
    std::copy_n(four, 4, image.begin() + at);
    EXPECT_EQ(readWholeFile(imagePath), image);
}

// Images that are no real-mode memory, or that answer with errors: no
// memory at all, or a failure, never a copy found in what is not there.
TEST_F(MemoryImageTest, OddImagesAreNoMemoryOrAFailure) {
    setenv("DGSETUP_MEMORY", "", 1);
    EXPECT_EQ(memoryOpen(), MemoryResult::ABSENT) << "an empty name names no image";
    setenv("DGSETUP_MEMORY", "/dev/zero", 1);
    EXPECT_EQ(memoryOpen(), MemoryResult::FAILED) << "a device";
    setenv("DGSETUP_MEMORY", dir.path.c_str(), 1);
    EXPECT_EQ(memoryOpen(), MemoryResult::FAILED) << "a folder";
    // Reads of /proc/self/mem fail (EIO) where the process has nothing
    // mapped, as in its lowest megabyte.
    setenv("DGSETUP_MEMORY", "/proc/self/mem", 1);
    ASSERT_EQ(memoryOpen(), MemoryResult::OK);
    uint8_t bytes[4];
    uint16_t segment = 0;
    EXPECT_EQ(memoryRead(0x0100, 0, bytes, sizeof bytes), MemoryResult::FAILED);
    EXPECT_EQ(memoryFindSegment(1, 0xFFFE, "IN=", 3, &segment), MemoryResult::FAILED);
}

// A write the system takes only in part (here a file size limit in the
// middle of a word) is a failed copy.
TEST_F(MemoryImageTest, AWordWrittenInPartIsAFailure) {
    open();
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 0x10001;
    void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const uint8_t word[] = {0x12, 0x34};
    MemoryResult result = memoryWrite(0x0FFF, 0x10, word, sizeof word);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, MemoryResult::FAILED);
}

}  // namespace
