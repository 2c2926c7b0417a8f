// The record, the scramble and the signature search.
#include <gtest/gtest.h>
#if __has_include(<sys/file.h>)
#include <fcntl.h>
#include <sys/file.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/file_faults.h"
#include "sample_maker.h"
#include "search_shapes.h"
#include "storage/target_file.h"
#include "temp_dir.h"

#ifdef _WIN32
// A second handle's lock, as another program would take it.
#include <windows.h>
#endif

namespace {

std::vector<uint8_t> recordBytes(const SettingsRecord& record) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + RECORD_SIZE);
}

TEST(SettingsRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(offsetof(SettingsRecord, delayTicksCopy), 50u);
    EXPECT_EQ(offsetof(SettingsRecord, delayTicks), 52u);
    EXPECT_EQ(offsetof(SettingsRecord, auxWord), 54u);
    EXPECT_EQ(offsetof(SettingsRecord, blankLockKey), 56u);
    EXPECT_EQ(offsetof(SettingsRecord, lockKey), 58u);
    EXPECT_EQ(offsetof(SettingsRecord, toggleKey), 60u);
    EXPECT_EQ(offsetof(SettingsRecord, password), 62u);
}

TEST(SettingsRecord, ShownMinutesDropTheRemainder) {
    struct Case {
        uint16_t ticks;
        uint16_t minutes;
    };
    for (Case c : {Case{4370, 4}, Case{65535, 60}, Case{0, 0}, Case{1091, 0}, Case{1092, 1}, Case{65520, 60}}) {
        SettingsRecord record{};
        record.delayTicks = c.ticks;
        EXPECT_EQ(shownMinutes(record), c.minutes) << c.ticks;
    }
}

TEST(SettingsRecord, SettingTheDelaySetsBothWords) {
    SettingsRecord record = defaultRecord();
    setDelayMinutes(record, shownMinutes(record));
    EXPECT_EQ(record.delayTicks, 4368);
    EXPECT_EQ(record.delayTicksCopy, 4368);
    setDelayMinutes(record, 60);
    EXPECT_EQ(record.delayTicks, 65520);
    EXPECT_EQ(record.delayTicksCopy, 65520);
}

TEST(SettingsRecord, ShownLetterUpperCasesOnlyLetters) {
    EXPECT_EQ(shownLetter(0x2C7A), 'Z');
    EXPECT_EQ(shownLetter(0x2C5A), 'Z');
    EXPECT_EQ(shownLetter(0x3B00), '\0');
    EXPECT_EQ(shownLetter(0x0221), '!');
    EXPECT_EQ(shownLetter(0x1E01), '\x01');
}

TEST(SettingsRecord, EmptyPasswordKeepsTheBytesBehindIt) {
    SettingsRecord record{};
    memset(record.password, 0x55, sizeof record.password);
    const uint8_t empty[] = {0};
    setPassword(record, empty);
    EXPECT_EQ(record.password[0], NO_PASSWORD);
    EXPECT_EQ(record.password[1], 0);
    for (size_t i = 2; i < PASSWORD_FIELD_SIZE; ++i) EXPECT_EQ(record.password[i], 0x55) << i;
}

TEST(SettingsRecord, TenCodePasswordEndsAtTheLastByte) {
    SettingsRecord record{};
    memset(record.password, 0x55, sizeof record.password);
    const uint8_t codes[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0};
    setPassword(record, codes);
    EXPECT_EQ(0, memcmp(record.password, codes, 11));
}

TEST(SettingsRecord, RestoreKeepsSignatureAndTheTailOfThePassword) {
    SettingsRecord record{};
    memcpy(record.signature, "DIMGUARD v1.2 screen blanking and locking utilitX", 50);
    memset(&record.delayTicksCopy, 0x33, RECORD_SIZE - SIGNATURE_FIELD_SIZE);
    SettingsRecord before = record;
    restoreDefaults(record);
    EXPECT_EQ(0, memcmp(record.signature, before.signature, SIGNATURE_FIELD_SIZE));
    EXPECT_EQ(record.delayTicksCopy, 4370);
    EXPECT_EQ(record.delayTicks, 4370);
    EXPECT_EQ(record.auxWord, 10);
    EXPECT_EQ(record.blankLockKey, 0x2C5A);
    EXPECT_EQ(record.lockKey, 0x264C);
    EXPECT_EQ(record.toggleKey, 0x2044);
    EXPECT_EQ(record.password[0], DGSETUP_DEFAULT_PASSWORD);
    EXPECT_EQ(record.password[1], 0);
    for (size_t i = 2; i < PASSWORD_FIELD_SIZE; ++i) EXPECT_EQ(record.password[i], 0x33) << i;
}

TEST(Scramble, TwiceRestoresAndTheRuleHolds) {
    SettingsRecord plain = defaultRecord();
    for (int32_t residentOffset : {3, -174, -1, 255, 70000}) {
        std::vector<uint8_t> bytes = recordBytes(plain);
        scrambleBytes(bytes.data(), bytes.size(), residentOffset);
        for (size_t k = 0; k < RECORD_SIZE; ++k)
            ASSERT_EQ(bytes[k], recordBytes(plain)[k] ^ static_cast<uint8_t>(residentOffset + static_cast<int32_t>(k)) ^
                                    DGSETUP_SCRAMBLE_KEY);
        scrambleBytes(bytes.data(), bytes.size(), residentOffset);
        EXPECT_EQ(bytes, recordBytes(plain));
    }
}

// The scrambled signature as it would lie at file offset p.
std::vector<uint8_t> scrambledSignatureAt(uint32_t p) {
    std::vector<uint8_t> bytes(SIGNATURE_TEXT, SIGNATURE_TEXT + SIGNATURE_LENGTH);
    scrambleBytes(bytes.data(), bytes.size(), static_cast<int32_t>(p) - RESIDENT_DISPLACEMENT);
    return bytes;
}

// A file image: filler, and scrambled texts placed at chosen offsets.
std::vector<uint8_t> imageWith(size_t size, std::initializer_list<std::pair<uint32_t, std::string>> texts) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const auto& [at, text] : texts) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        scrambleBytes(bytes.data(), bytes.size(), static_cast<int32_t>(at) - RESIDENT_DISPLACEMENT);
        std::copy(bytes.begin(), bytes.end(), image.begin() + at);
    }
    return image;
}

int32_t searchInBlocks(const std::vector<uint8_t>& image, size_t blockSize) {
    SignatureSearch search{0, 0};
    for (size_t at = 0; at < image.size(); at += blockSize) {
        size_t n = std::min(blockSize, image.size() - at);
        int32_t found = searchBlock(search, image.data() + at, n);
        if (found != NOT_FOUND) return found;
    }
    return NOT_FOUND;
}

const std::string SIGNATURE(SIGNATURE_TEXT);
// Starts that put a pair the signature holds twice (blanking, locking) on
// the pair at 143, one of those the fast search looks at.
const uint32_t FIRST_IN_AT_143 = 143 - static_cast<uint32_t>(SIGNATURE.find("in"));
const uint32_t SECOND_IN_AT_143 = 143 - static_cast<uint32_t>(SIGNATURE.rfind("in"));

struct SearchCase {
    const char* name;
    std::vector<uint8_t> image;
    int32_t expected;
};

TEST(SignatureSearch, FindsTheFirstRealOccurrenceWhateverTheBlocks) {
    std::vector<uint8_t> plainCopy(600, 0);
    std::copy(SIGNATURE.begin(), SIGNATURE.end(), plainCopy.begin() + 100);
    std::vector<uint8_t> cutShort = imageWith(300, {{250, SIGNATURE}});
    cutShort.resize(250 + SIGNATURE_LENGTH - 1);
    const SearchCase cases[] = {
        {"at offset 0", imageWith(200, {{0, SIGNATURE}}), 0},
        {"at offset 177", imageWith(400, {{177, SIGNATURE}}), 177},
        {"twice: the first wins", imageWith(1000, {{300, SIGNATURE}, {700, SIGNATURE}}), 300},
        {"right behind a byte that descrambles to D", imageWith(400, {{99, "D"}, {100, SIGNATURE}}), 100},
        {"right behind a broken partial match", imageWith(400, {{93, "DIMGUAR"}, {100, SIGNATURE}}), 100},
        {"behind DIMGUARD that breaks later", imageWith(400, {{40, "DIMGUARD v1.2 scr"}, {57, SIGNATURE}}), 57},
        {"ending the file exactly", imageWith(149, {{100, SIGNATURE}}), 100},
        {"a plain copy is never found", plainCopy, NOT_FOUND},
        {"the file ends one byte short", cutShort, NOT_FOUND},
        {"past offset 65536", imageWith(70000, {{66000, SIGNATURE}}), 66000},
        {"an empty file", {}, NOT_FOUND},
        // The fast search looks at the pairs at 47, 95, 143 ...: each holds
        // the 48 starts up to it.
        {"starting on a pair looked at", imageWith(200, {{47, SIGNATURE}}), 47},
        {"the lowest start a pair looked at holds", imageWith(200, {{48, SIGNATURE}}), 48},
        {"its first 'in' on a pair looked at", imageWith(300, {{FIRST_IN_AT_143, SIGNATURE}}),
         static_cast<int32_t>(FIRST_IN_AT_143)},
        {"its second 'in' on a pair looked at", imageWith(300, {{SECOND_IN_AT_143, SIGNATURE}}),
         static_cast<int32_t>(SECOND_IN_AT_143)},
        {"behind a broken copy whose pair is looked at",
         imageWith(400, {{96, SIGNATURE.substr(0, 10) + "X" + SIGNATURE.substr(11)}, {145, SIGNATURE}}), 145},
        // Blocks of 512 and 65536 end at 65536.
        {"ending with a block", imageWith(65700, {{65536 - 49, SIGNATURE}}), 65536 - 49},
        {"its last byte in the next block", imageWith(65700, {{65536 - 48, SIGNATURE}}), 65536 - 48},
        {"its first byte alone in a block", imageWith(65700, {{65535, SIGNATURE}}), 65535},
        {"starting a block", imageWith(65700, {{65536, SIGNATURE}}), 65536},
        {"inside a broken partial match across a block's end",
         imageWith(65700, {{65536 - 20, "DIMGUARD v1.2 scr"}, {65536 - 3, SIGNATURE}}), 65536 - 3},
    };
    for (const SearchCase& c : cases)
        for (size_t blockSize : {1, 3, 8, 48, 49, 50, 97, 512, 65536, 262144})
            EXPECT_EQ(searchInBlocks(c.image, blockSize), c.expected) << c.name << ", blocks of " << blockSize;
}

TEST(SignatureSearch, EveryAlignmentOfEveryOffsetIsFound) {
    for (uint32_t at = 0; at < 300; ++at) {
        std::vector<uint8_t> image = imageWith(at + 60, {{at, SIGNATURE}});
        ASSERT_EQ(searchInBlocks(image, 64), static_cast<int32_t>(at)) << at;
        image.resize(at + 400);
        ASSERT_EQ(searchInBlocks(image, 4096), static_cast<int32_t>(at)) << at;
    }
}

// The first start, plainly: every offset, every character.
int32_t plainFirstSignature(const std::vector<uint8_t>& image) {
    for (size_t p = 0; p + SIGNATURE_LENGTH <= image.size(); ++p) {
        std::vector<uint8_t> bytes(image.begin() + static_cast<ptrdiff_t>(p),
                                   image.begin() + static_cast<ptrdiff_t>(p + SIGNATURE_LENGTH));
        scrambleBytes(bytes.data(), bytes.size(), static_cast<int32_t>(p) - RESIDENT_DISPLACEMENT);
        if (std::equal(bytes.begin(), bytes.end(), SIGNATURE.begin())) return static_cast<int32_t>(p);
    }
    return NOT_FOUND;
}

// Files full of pieces of the signature, broken and whole, at random
// places: the search finds what the plain model finds, whatever the blocks.
TEST(SignatureSearch, AgreesWithThePlainModelAmongPiecesOfTheSignature) {
    uint32_t x = 2024;
    auto next = [&x](uint32_t below) { return ((x = x * 1103515245u + 12345u) >> 8 & 0xFFFFFF) % below; };
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> image = imageWith(200 + next(3000), {});
        for (uint32_t pieces = next(12); pieces-- > 0;) {
            uint32_t first = next(SIGNATURE_LENGTH), length = 1 + next(static_cast<uint32_t>(SIGNATURE_LENGTH - first));
            if (next(4) == 0) first = 0, length = SIGNATURE_LENGTH;
            std::string piece = SIGNATURE.substr(first, length);
            if (next(2) == 0) piece[next(length)] ^= 0x20;
            uint32_t at = next(static_cast<uint32_t>(image.size() - length));
            std::vector<uint8_t> bytes(piece.begin(), piece.end());
            scrambleBytes(bytes.data(), bytes.size(), static_cast<int32_t>(at) - RESIDENT_DISPLACEMENT);
            std::copy(bytes.begin(), bytes.end(), image.begin() + at);
        }
        int32_t expected = plainFirstSignature(image);
        for (size_t blockSize : {49, 97, 500, 4096})
            ASSERT_EQ(searchInBlocks(image, blockSize), expected) << "round " << round << ", blocks of " << blockSize;
    }
}

// size bytes of a shape from offset 0, with texts scrambled in at chosen
// offsets.
std::vector<uint8_t> shapeWith(SearchShape shape, size_t size, uint64_t salt,
                               std::initializer_list<std::pair<uint32_t, std::string>> texts) {
    std::vector<uint8_t> image(size);
    fillShape(shape, image.data(), size, 0, salt);
    for (const auto& [at, text] : texts)
        for (size_t k = 0; k < text.size() && at + k < size; ++k)
            image[at + k] = storedAs(static_cast<uint8_t>(text[k]), at + k);
    return image;
}

const size_t BLOCK_SIZES[] = {1, 49, 97, 256, 767, 4096};

// Contents that look like the signature everywhere, on which the sampled
// scan compares at every point it looks at: the first signature is found
// wherever it lies, at every distance from the points looked at (47 + 48k)
// and from the blocks' ends, and none where there is none.
TEST(SignatureSearch, ContentLikeTheSignatureEverywhereHidesNoneAndMakesNone) {
    for (const SearchShapeInfo& shape : SEARCH_SHAPES) {
        for (uint64_t salt : {0, 1}) {
            std::vector<uint8_t> bare = shapeWith(shape.shape, 9000, salt, {});
            ASSERT_EQ(plainFirstSignature(bare), NOT_FOUND) << shape.name;
            for (size_t blockSize : BLOCK_SIZES)
                ASSERT_EQ(searchInBlocks(bare, blockSize), NOT_FOUND) << shape.name << ", blocks of " << blockSize;
        }
        std::vector<uint32_t> starts;
        for (uint32_t at = 4000; at < 4000 + SIGNATURE_LENGTH; ++at) starts.push_back(at);
        for (uint32_t edge : {4096u, 4096u * 2})
            for (uint32_t at = edge - SIGNATURE_LENGTH - 1; at <= edge + 1; ++at) starts.push_back(at);
        for (uint32_t at : {0u, 8950u}) starts.push_back(at);
        for (uint32_t at : starts) {
            std::vector<uint8_t> image = shapeWith(shape.shape, 9000, 0, {{at, SIGNATURE}});
            ASSERT_EQ(plainFirstSignature(image), static_cast<int32_t>(at)) << shape.name << " " << at;
            for (size_t blockSize : BLOCK_SIZES)
                ASSERT_EQ(searchInBlocks(image, blockSize), static_cast<int32_t>(at))
                    << shape.name << ", at " << at << ", blocks of " << blockSize;
        }
    }
}

// A near miss of every length (the signature up to one wrong character) and
// a signature overlapping it at every distance, on random and signature-like
// content, in blocks whose ends fall inside both: only the whole one is
// found, wherever the near miss leaves the search.
TEST(SignatureSearch, NearMissesOfEveryLengthLeaveTheSignatureBehindThemFound) {
    for (SearchShape shape : {SearchShape::RANDOM, SearchShape::PREFIX_EVERY_49, SearchShape::PAIRS_HELD_TWICE}) {
        for (uint32_t length = 1; length < SIGNATURE_LENGTH; ++length) {
            std::string miss = SIGNATURE.substr(0, length) + static_cast<char>(SIGNATURE[length] ^ 0x01);
            for (uint32_t distance = 1; distance <= SIGNATURE_LENGTH + 1; distance += (distance < 10 ? 1 : 7)) {
                const uint32_t at = 1000 + length;
                std::vector<uint8_t> image = shapeWith(shape, 1200, length, {{at, miss}, {at + distance, SIGNATURE}});
                int32_t expected = plainFirstSignature(image);
                ASSERT_NE(expected, NOT_FOUND);
                for (size_t blockSize : {size_t{1}, size_t{97}, size_t{1000 + length + 7}, size_t{4096}})
                    ASSERT_EQ(searchInBlocks(image, blockSize), expected)
                        << "near miss of " << length << ", signature " << distance << " behind, blocks of "
                        << blockSize;
            }
        }
    }
}

// Random and signature-like contents with pieces of the signature strewn
// over them, in blocks of a size picked at random: the plain model's
// answer every time.
TEST(SignatureSearch, AgreesWithThePlainModelOnEveryShape) {
    uint32_t x = 38;
    auto next = [&x](uint32_t below) { return ((x = x * 1103515245u + 12345u) >> 8 & 0xFFFFFF) % below; };
    for (int round = 0; round < 300; ++round) {
        const SearchShapeInfo& shape = SEARCH_SHAPES[round % (sizeof SEARCH_SHAPES / sizeof SEARCH_SHAPES[0])];
        std::vector<uint8_t> image = shapeWith(shape.shape, 300 + next(5000), static_cast<uint64_t>(round), {});
        for (uint32_t pieces = next(6); pieces-- > 0;) {
            uint32_t first = next(3) == 0 ? 0 : next(SIGNATURE_LENGTH);
            uint32_t length = 1 + next(static_cast<uint32_t>(SIGNATURE_LENGTH - first));
            std::string piece = SIGNATURE.substr(first, length);
            if (next(3) == 0) piece[next(length)] ^= 0x20;
            uint32_t at = next(static_cast<uint32_t>(image.size()));
            for (size_t k = 0; k < piece.size() && at + k < image.size(); ++k)
                image[at + k] = storedAs(static_cast<uint8_t>(piece[k]), at + k);
        }
        int32_t expected = plainFirstSignature(image);
        size_t blockSize = 1 + next(600);
        ASSERT_EQ(searchInBlocks(image, blockSize), expected)
            << shape.name << ", round " << round << ", blocks of " << blockSize;
        ASSERT_EQ(searchInBlocks(image, image.size()), expected) << shape.name << ", round " << round;
    }
}

// Another program's write of one byte of the file.
void flipByte(const std::string& path, std::streamoff at) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    char byte = 0;
    ASSERT_TRUE(file.seekg(at).get(byte));
    ASSERT_TRUE(file.seekp(at).put(static_cast<char>(byte ^ 1)).flush());
}

// Whether the system lets another program remove a file, or rename another
// over it, while the file layer holds it open.
bool openFilesCanBeRemoved(const std::string& path) {
    std::ofstream(path, std::ios::binary).put('\0');
    FileHandle file;
    if (!fileOpen(path.c_str(), &file)) return false;
    bool removed = std::remove(path.c_str()) == 0;
    fileClose(file);
    std::remove(path.c_str());
    return removed;
}

struct TargetFileTest : ::testing::Test {
    TempDir dir;
    std::string path = dir.file("DIMGUARD.COM");
    TargetFile target{};
    void TearDown() override { clearFileFaults(); }
    void open() { ASSERT_TRUE(fileOpen(path.c_str(), &target.file)); }
};

TEST_F(TargetFileTest, ReadsAndWritesTheRecordInPlace) {
    SampleLayout layout;
    layout.size = 400;
    writeWholeFile(path, makeSample(defaultRecord(), layout));
    std::vector<uint8_t> before = readWholeFile(path);
    open();
    ASSERT_EQ(findSignature(target), SearchResult::FOUND);
    EXPECT_EQ(target.recordOffset, 177);
    ASSERT_EQ(readRecord(target), FileResult::OK);
    EXPECT_EQ(recordBytes(target.record), recordBytes(defaultRecord()));
    target.record.delayTicks = 0x1101;  // only the low byte changes
    ASSERT_EQ(writeRecord(target), FileResult::OK);
    std::vector<uint8_t> after = readWholeFile(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        if (i != 177 + 52) EXPECT_EQ(after[i], before[i]) << "byte " << i;
    EXPECT_EQ(after[177 + 52], 0x01 ^ 55 ^ DGSETUP_SCRAMBLE_KEY);
}

// The save writes a scrambled copy: the record stays plain, whether the save
// went through or failed on the way, for the resident copy or another try.
TEST_F(TargetFileTest, TheRecordStaysPlainSavedOrNot) {
    const std::vector<uint8_t> sample = makeSample(defaultRecord(), SampleLayout{});
    for (FileCall failing : {FileCall::LOCK, FileCall::READ_AT, FileCall::WRITE_AT, FileCall::SYNC, FileCall::CLOSE}) {
        for (bool fails : {true, false}) {
            writeWholeFile(path, sample);
            open();
            ASSERT_EQ(findSignature(target), SearchResult::FOUND);
            ASSERT_EQ(readRecord(target), FileResult::OK);
            target.record.delayTicks = 0x0444;
            const std::vector<uint8_t> plain = recordBytes(target.record);
            if (fails) failNextFileCall(failing);
            EXPECT_EQ(writeRecord(target), fails ? FileResult::FAILED : FileResult::OK) << static_cast<int>(failing);
            EXPECT_EQ(recordBytes(target.record), plain) << static_cast<int>(failing) << (fails ? " failed" : " saved");
        }
    }
}

TEST_F(TargetFileTest, RecordCutShortByTheEndOfTheFileIsShort) {
    SampleLayout layout;
    layout.size = 177 + RECORD_SIZE - 1;
    writeWholeFile(path, makeSample(defaultRecord(), layout));
    open();
    ASSERT_EQ(findSignature(target), SearchResult::FOUND);
    EXPECT_EQ(readRecord(target), FileResult::CUT_SHORT);
    closeTarget(target);
}

TEST_F(TargetFileTest, FailedCallsAreReportedNotPassed) {
    writeWholeFile(path, makeSample(defaultRecord(), SampleLayout{}));
    struct Case {
        FileCall call;
        int step;
    };  // step: 0 search, 1 read, 2 write
    for (Case c :
         {Case{FileCall::SEEK, 0}, Case{FileCall::READ_BLOCK, 0}, Case{FileCall::READ_AT, 1}, Case{FileCall::LOCK, 2},
          Case{FileCall::WRITE_AT, 2}, Case{FileCall::SYNC, 2}, Case{FileCall::CLOSE, 2}}) {
        open();
        failNextFileCall(c.call);
        SearchResult found = findSignature(target);
        if (c.step == 0) {
            EXPECT_EQ(found, SearchResult::FAILED);
            closeTarget(target);
            continue;
        }
        FileResult read = readRecord(target);
        if (c.step == 1) {
            EXPECT_EQ(read, FileResult::FAILED);
            closeTarget(target);
            continue;
        }
        EXPECT_EQ(writeRecord(target), FileResult::FAILED) << static_cast<int>(c.call);
    }
}

// Between reading the record and saving it another program may change the
// file: the save writes nothing unless the record read still stands where it
// was found, byte for byte (another writer may have saved its own change),
// and the name still leads to the file that was opened.
TEST_F(TargetFileTest, SaveRefusedWhenTheFileChangedMeanwhile) {
    const std::vector<uint8_t> sample = makeSample(defaultRecord(), SampleLayout{});
    const std::string other = dir.file("OTHER.COM");
    struct Case {
        const char* what;
        void (*change)(const std::string& path, const std::string& other);
    };
    std::vector<Case> cases = {
        {"cut inside the record",
         [](const std::string& p, const std::string&) { std::filesystem::resize_file(p, 177 + 72); }},
        {"cut before the record",
         [](const std::string& p, const std::string&) { std::filesystem::resize_file(p, 177); }},
        {"last signature byte changed",
         [](const std::string& p, const std::string&) {
             std::vector<uint8_t> bytes = readWholeFile(p);
             bytes[177 + SIGNATURE_LENGTH - 1] ^= 1;
             FILE* f = fopen(p.c_str(), "r+b");
             ASSERT_NE(f, nullptr);
             fwrite(bytes.data(), 1, bytes.size(), f);
             fclose(f);
         }},
        {"delay saved by another writer", [](const std::string& p, const std::string&) { flipByte(p, 177 + 52); }},
        {"last password byte saved by another",
         [](const std::string& p, const std::string&) { flipByte(p, 177 + 72); }},
    };
    // Where the system refuses both while the file is open (Windows, without
    // delete sharing), no other program can do either meanwhile.
    if (openFilesCanBeRemoved(dir.file("PROBE.COM"))) {
        cases.push_back({"renamed over", [](const std::string& p, const std::string& o) {
                             ASSERT_EQ(rename(o.c_str(), p.c_str()), 0);
                         }});
        cases.push_back({"removed", [](const std::string& p, const std::string&) { ASSERT_EQ(unlink(p.c_str()), 0); }});
    }
    for (const Case& c : cases) {
        writeWholeFile(path, sample);
        writeWholeFile(other, sample);
        open();
        ASSERT_EQ(findSignature(target), SearchResult::FOUND);
        ASSERT_EQ(readRecord(target), FileResult::OK);
        c.change(path, other);
        std::vector<uint8_t> before = readWholeFile(path);
        restoreDefaults(target.record);
        target.record.delayTicks = 1;
        EXPECT_EQ(writeRecord(target), FileResult::FAILED) << c.what;
        EXPECT_EQ(readWholeFile(path), before) << c.what;
    }
}

// Whether another open of the file could take its lock right now, as a
// second writer (exclusive) or a reader (shared) would ask for it.
bool anotherOpenCouldLock(const std::string& path, bool exclusive) {
#ifdef _WIN32
    HANDLE other =
        CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED whole = {};
    DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    bool got = LockFileEx(other, how, 0, MAXDWORD, MAXDWORD, &whole);
    if (got) {
        whole = {};
        UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &whole);
    }
    CloseHandle(other);
#else
    int other = ::open(path.c_str(), O_RDWR);
    if (other < 0) return false;
    bool got = flock(other, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    close(other);
#endif
    return got;
}

// What another program found at each step of a save.
const std::string* savedPath = nullptr;
std::vector<std::string> lockFoundFree;
template <const char* STEP>
void tryTheLock() {
    for (bool exclusive : {true, false}) {
        if (anotherOpenCouldLock(*savedPath, exclusive))
            lockFoundFree.push_back(std::string(STEP) + (exclusive ? "" : ", shared"));
    }
}
constexpr char RECHECK[] = "the second look";
constexpr char WRITE[] = "the write";
constexpr char SYNC[] = "the sync";

// The lock covers the second look, the write and the sync: no other writer
// may save its own change in between, nor a reader take the file half-written.
TEST_F(TargetFileTest, TheSaveHoldsItsLockFromTheSecondLookToTheSync) {
    writeWholeFile(path, makeSample(defaultRecord(), SampleLayout{}));
    open();
    ASSERT_EQ(findSignature(target), SearchResult::FOUND);
    ASSERT_EQ(readRecord(target), FileResult::OK);
    savedPath = &path;
    lockFoundFree.clear();
    beforeNextFileCall(FileCall::READ_AT, tryTheLock<RECHECK>);
    beforeNextFileCall(FileCall::WRITE_AT, tryTheLock<WRITE>);
    beforeNextFileCall(FileCall::SYNC, tryTheLock<SYNC>);
    target.record.delayTicks = 1;
    EXPECT_EQ(writeRecord(target), FileResult::OK);
    EXPECT_EQ(lockFoundFree, std::vector<std::string>{}) << "another program could lock the file during these";
    EXPECT_TRUE(anotherOpenCouldLock(path, true)) << "the lock let go after the save";
    EXPECT_NE(readWholeFile(path), makeSample(defaultRecord(), SampleLayout{}));
}

#ifdef LOCK_EX  // flock; the Windows lock has its own test in tests/win32/
// Another writer holding the file's lock keeps the save waiting about 2 s;
// one that lets go in time lets it through, one that does not makes it fail
// with the file as that writer left it.
TEST_F(TargetFileTest, SaveWaitsForAnotherWritersLockAndFailsWithoutIt) {
    const std::vector<uint8_t> sample = makeSample(defaultRecord(), SampleLayout{});
    for (int holdMilliseconds : {300, 4000}) {
        writeWholeFile(path, sample);
        open();
        ASSERT_EQ(findSignature(target), SearchResult::FOUND);
        ASSERT_EQ(readRecord(target), FileResult::OK);
        int other = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(other, 0);
        ASSERT_EQ(flock(other, LOCK_EX), 0);
        std::thread release([other, holdMilliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMilliseconds));
            close(other);
        });
        target.record.delayTicks = 1;
        FileResult saved = writeRecord(target);
        release.join();
        if (holdMilliseconds < 1000) {
            EXPECT_EQ(saved, FileResult::OK) << "lock let go after " << holdMilliseconds << " ms";
            EXPECT_NE(readWholeFile(path), sample);
        } else {
            EXPECT_EQ(saved, FileResult::FAILED) << "lock held " << holdMilliseconds << " ms";
            EXPECT_EQ(readWholeFile(path), sample);
        }
    }
}

#endif

// DOS refuses to open a read-only file for writing, whoever asks.
TEST_F(TargetFileTest, FileWithoutAWriteBitIsNotOpened) {
    writeWholeFile(path, makeSample(defaultRecord(), SampleLayout{}));
    for (mode_t mode : {0444, 0400, 0040, 0555, 0000}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_FALSE(fileOpen(path.c_str(), &target.file)) << std::oct << mode;
    }
    for (mode_t mode : {0200, 0020, 0002, 0644}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        if (access(path.c_str(), W_OK) != 0) continue;  // not ours to write when not root
        EXPECT_TRUE(fileOpen(path.c_str(), &target.file)) << std::oct << mode;
        closeTarget(target);
    }
}

// Offsets are 32-bit signed: a record that starts below 2 GiB is found, in
// whatever block of the file it lies, also when the file goes on past 2 GiB;
// one at 2 GiB is not. Sparse files, so only the search's reading takes time.
TEST_F(TargetFileTest, SignatureJustBelowTwoGibibytesIsFound) {
    constexpr int64_t TWO_GIB = int64_t{1} << 31;
    struct Case {
        int64_t at;
        SearchResult result;
    };
    std::vector<Case> cases = {
        {TWO_GIB - 262144, SearchResult::FOUND},  // the first byte of the last block below 2 GiB
        {TWO_GIB - 1000, SearchResult::FOUND},    // inside that block
        {TWO_GIB - 20, SearchResult::FOUND},      // running past 2 GiB
        {TWO_GIB - 1, SearchResult::FOUND},       // the last offset there is
        {TWO_GIB, SearchResult::MISSING},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record = recordBytes(defaultRecord());
        scrambleBytes(record.data(), record.size(), static_cast<int32_t>(c.at - RESIDENT_DISPLACEMENT));
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.seekp(c.at);
            file.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
            ASSERT_TRUE(file.good());
        }
        std::filesystem::resize_file(path, TWO_GIB + 0x20000);
        open();
        EXPECT_EQ(findSignature(target), c.result) << c.at;
        if (c.result == SearchResult::FOUND) {
            EXPECT_EQ(target.recordOffset, c.at);
            ASSERT_EQ(readRecord(target), FileResult::OK);
            EXPECT_EQ(recordBytes(target.record), recordBytes(defaultRecord())) << c.at;
        }
        closeTarget(target);
    }
}

TEST_F(TargetFileTest, NamesAreMatchedWithoutRegardToCase) {
    writeWholeFile(dir.file("dimguard.com"), {1, 2, 3});
    FileHandle file;
    ASSERT_TRUE(fileOpen(dir.file("DIMGUARD.COM").c_str(), &file));
    fileClose(file);
    ASSERT_TRUE(fileOpen(dir.file("DimGuard.Com").c_str(), &file));
    fileClose(file);
    // Only a folder that tells case apart can hold two such names.
    if (!std::filesystem::exists(dir.file("DIMGUARD.COM"))) {
        writeWholeFile(dir.file("DIMGUARD.com"), {1});
        EXPECT_FALSE(fileOpen(dir.file("dimGUARD.COM").c_str(), &file)) << "two candidates: neither is taken";
    }
    EXPECT_FALSE(fileOpen(dir.file("OTHER.COM").c_str(), &file));
    EXPECT_FALSE(fileOpen(dir.path.string().c_str(), &file)) << "a folder is no target";
}

}  // namespace
