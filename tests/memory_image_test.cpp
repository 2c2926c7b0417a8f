// The host's memory services over an image file: how the copy reaches the
// file, and the marker search. Linked with pwrite wrapped, so every write
// the services make is seen as the system gets it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "sample_maker.h"
#include "temp_dir.h"

namespace {

// Checks the memory services against an ordinary file standing in for real-mode memory. A test
// fills the image vector, and open() stores it, names it in DGSETUP_MEMORY and opens it. The
// wrapped pwrite notes every call in the list writes, which is compared with the expected
// sequence, while the finished file is compared with the image. The list is shared by all tests,
// so open() must come before the calls whose writes are to be counted.
struct WriteCall {
    off_t address;
    std::vector<uint8_t> bytes;
    bool operator==(const WriteCall&) const = default;
};

std::vector<WriteCall> writes;

}  // namespace

// The linker's wrap option sends calls of pwrite to __wrap_pwrite and binds __real_pwrite to the
// system's own function. Both need C linkage, since the linker matches the plain names.
extern "C" ssize_t __real_pwrite(int fd, const void* buffer, size_t length, off_t offset);
extern "C" ssize_t __wrap_pwrite(int fd, const void* buffer, size_t length, off_t offset) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    // Noted before the real call and with the requested length, so the list shows what was asked
    // for, whatever the system then returns.
    writes.push_back({offset, std::vector<uint8_t>(bytes, bytes + length)});
    return __real_pwrite(fd, buffer, length, offset);
}

namespace {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WriteCall.
void PrintTo(const WriteCall& call, std::ostream* out) {
    *out << "at 0x" << std::hex << call.address << std::dec << ", " << call.bytes.size() << " byte(s)";
}

// The highest address a segment and offset can form is 0xFFFF0 + 0xFFFF = 0x10FFEF, which still
// lies inside the image.
constexpr size_t IMAGE_SIZE = 0x100000 + 0x10000;

struct MemoryImageTest : ::testing::Test {
    TempDir dir;
    std::string imagePath = dir.file("memory.img");
    std::vector<uint8_t> image = std::vector<uint8_t>(IMAGE_SIZE, 0);

    // Changes to the image reach the file only through this call, so it follows them. Clearing
    // comes last, which leaves out whatever was written during the setup.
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
    // The values run from 0x40 to 0x88, all different and none zero, so a swapped or missing byte
    // shows against the empty image.
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_EQ(memoryWrite(0x1234, 3, record, sizeof record), MemoryResult::OK);

    std::vector<WriteCall> expected;
    const off_t at = 0x12340 + 3;
    // The last pair is 70 and 71; the odd length leaves byte 72 for a write of its own. The words
    // are counted from the record's start, though that start, 0x12343, is an odd address.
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
    // A search from segment 1 covers segments 1 to 0x1000 in its first 64 KB, so 0x1001 begins the
    // next 64 KB. An image of 0x40002 bytes holds "IN" of the marker at 0x40000 but not its "=".
    const Case cases[] = {
        {"the lowest of several", 1, 0xFFFE, {0x9000 * 16, 0x1234 * 16, 0x5000 * 16}, IMAGE_SIZE, MemoryResult::OK, 0x1234},
        {"not between segments", 1, 0xFFFE, {0x1234 * 16 + 1, 0x1234 * 16 + 8, 0x1235 * 16 + 15}, IMAGE_SIZE,
         MemoryResult::ABSENT, 0},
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
        // Cut only after the markers are placed, because memcpy needs the full image beneath it;
        // the cut may then take off a marker's end.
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
    // With the shorter pattern, the "IN-" at the lower segment matches as well and, being lower,
    // is the one found.
    EXPECT_EQ(memoryFindSegment(1, 0xFFFE, "IN", 2, &segment), MemoryResult::OK);
    EXPECT_EQ(segment, 0x0100);
}

}  // namespace
