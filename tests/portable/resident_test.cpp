// A resident DIMGUARD in a memory image, found and updated after a save.
#include <gtest/gtest.h>
#include <signal.h>
#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "resident/resident_copy.h"
#include "expected_texts.h"
#include "sample_maker.h"
#include "scripted_console.h"
#include "environment.h"
#include "temp_dir.h"

namespace {

constexpr size_t IMAGE_SIZE = 0x100000 + 0x10000;
constexpr KeystrokeWord ESC = 0x011B, F1 = 0x3B00;

// What a resident DIMGUARD holds: the marker, then its record, plain, with
// settings of its own so an update shows.
SettingsRecord residentRecord() {
    SettingsRecord record = defaultRecord();
    record.delayTicks = record.delayTicksCopy = 1092;
    record.blankLockKey = 0x1E61;
    record.password[0] = NO_PASSWORD;
    record.password[1] = 0;
    return record;
}

struct ResidentTest : ::testing::Test {
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::string target = dir.file("DIMGUARD.COM");
    std::string imagePath = dir.file("memory.img");
    std::vector<uint8_t> image = std::vector<uint8_t>(IMAGE_SIZE, 0xCC);

    void SetUp() override {
        std::filesystem::current_path(dir.path);
        setVariable("DGSETUP_MEMORY", imagePath.c_str());
        SettingsRecord changed = defaultRecord();
        changed.toggleKey = 0x2064;  // d: restoring defaults changes it
        writeWholeFile(target, makeSample(changed, SampleLayout{}));
    }
    void TearDown() override {
        unsetVariable("DGSETUP_MEMORY");
        std::filesystem::current_path(previous);
    }
    void placeResident(uint32_t segment, const char* probe = SIGNATURE_TEXT, uint16_t recordAt = 3) {
        memcpy(&image[segment * 16], "IN=", 3);
        SettingsRecord record = residentRecord();
        memcpy(record.signature, probe, strlen(probe));
        memcpy(&image[segment * 16 + recordAt], &record, RECORD_SIZE);
    }
    void saveImage() { writeWholeFile(imagePath, image); }
    std::vector<uint8_t> recordIn(const std::vector<uint8_t>& bytes, uint32_t segment, uint16_t at = 3) {
        return std::vector<uint8_t>(bytes.begin() + segment * 16 + at, bytes.begin() + segment * 16 + at + RECORD_SIZE);
    }
    static std::vector<uint8_t> bytesOf(const SettingsRecord& record) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
        return std::vector<uint8_t>(p, p + RECORD_SIZE);
    }
    static std::string afterScreen(const ScriptedRun& run) {
        return run.output.substr(run.output.find(MAIN_MENU) + MAIN_MENU.size());
    }
};

TEST_F(ResidentTest, WithNoResidentCopyTheSaveEndsWithoutAWord) {
    saveImage();
    ScriptedRun run = runScripted({}, typed("r"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterScreen(run), "");
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(run.inputEnded);
    EXPECT_EQ(readWholeFile(imagePath), image);
}

TEST_F(ResidentTest, RestoreThenYesUpdatesTheFirstRealCopyOnly) {
    placeResident(0x0800, "DIMGUARD v1.3 screen");  // another text behind the marker: passed over
    placeResident(0x1234);
    placeResident(0x9000);
    saveImage();
    ScriptedRun run = runScripted({}, std::vector<KeystrokeWord>{0x1372, F1, 0x1500, 0x1519, 0x1579});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterScreen(run), RESIDENT_OFFER) << "ignored keys print nothing";
    EXPECT_EQ(run.errors, "");

    std::vector<uint8_t> after = readWholeFile(imagePath);
    EXPECT_EQ(recordIn(after, 0x1234), bytesOf(defaultRecord())) << "the plain default record behind the marker";
    std::vector<uint8_t> expected = image;
    std::copy_n(bytesOf(defaultRecord()).begin(), RECORD_SIZE, expected.begin() + 0x12340 + 3);
    EXPECT_EQ(after, expected) << "nothing else in memory changes, the decoy and the second copy included";
}

TEST_F(ResidentTest, NoLeavesMemoryUntouched) {
    placeResident(0x2000);
    saveImage();
    for (KeystrokeWord no : {KeystrokeWord{0x314E}, KeystrokeWord{0x316E}, ESC}) {
        ScriptedRun run = runScripted({}, std::vector<KeystrokeWord>{0x1352, no});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(afterScreen(run), RESIDENT_OFFER);
        EXPECT_FALSE(run.inputEnded);
        EXPECT_EQ(readWholeFile(imagePath), image);
    }
}

TEST_F(ResidentTest, TheChangeDialoguesSaveReachesTheOffer) {
    placeResident(0x0070);
    saveImage();
    ScriptedRun run = runScripted({}, typed("c7\rxvbpw\rsy"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.ends_with(RESIDENT_OFFER));
    SettingsRecord expected = defaultRecord();
    expected.delayTicks = expected.delayTicksCopy = 7 * 1092;
    expected.blankLockKey = 0x2D78;
    expected.lockKey = 0x2F76;
    expected.toggleKey = 0x3062;
    const uint8_t codes[] = {0x19, 0x11, 0};
    memcpy(expected.password, codes, sizeof codes);
    EXPECT_EQ(recordIn(readWholeFile(imagePath), 0x0070), bytesOf(expected));
}

TEST_F(ResidentTest, ACopyThatDoesNotHoldTheRecordWhereThisFileSaysIsLeftAlone) {
    struct Case {
        const char* name;
        int32_t recordOffset;
    };
    // 300 puts the record at 126 of the segment, where this resident copy
    // has something else; 100 puts it at 0xFFB6, running past the segment.
    for (Case c : {Case{"elsewhere in the segment", 300}, Case{"past the end of the segment", 100}}) {
        SampleLayout layout;
        layout.recordOffset = c.recordOffset;
        layout.marker = false;
        writeWholeFile(target, makeSample(defaultRecord(), layout));
        placeResident(0x3000);
        saveImage();
        ScriptedRun run = runScripted({}, typed("ry"));
        EXPECT_EQ(run.status, 255) << c.name;
        EXPECT_EQ(afterScreen(run), RESIDENT_OFFER);
        EXPECT_EQ(run.errors, RESIDENT_UPDATE_FAILED);
        EXPECT_EQ(readWholeFile(imagePath), image) << c.name;
    }
}

TEST_F(ResidentTest, AnUnreachableImageIsAnErrorAfterTheSaveStands) {
    setVariable("DGSETUP_MEMORY", dir.file("no-such-image").c_str());
    ScriptedRun run = runScripted({}, typed("r"));
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, RESIDENT_SEARCH_FAILED);
    EXPECT_EQ(readWholeFile(target), makeSample(defaultRecord(), SampleLayout{}));
}

TEST_F(ResidentTest, ACopyAtTheVeryTopAndAShortImage) {
    // Segment 0xFFFE is the last examined; its record runs above 1 MiB.
    placeResident(0xFFFE);
    saveImage();
    uint16_t segment = 0;
    EXPECT_EQ(findResidentCopy(&segment), ResidentSearch::NONE) << "memory not opened yet";
    ScriptedRun run = runScripted({}, typed("ry"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(recordIn(readWholeFile(imagePath), 0xFFFE), bytesOf(defaultRecord()));

    // An image that ends inside the marker's segment matches nothing there.
    image.assign(0x5000 * 16 + 10, 0);
    placeResident(0x4000);
    memcpy(&image[0x5000 * 16], "IN=DIMGUAR", 10);
    saveImage();
    run = runScripted({}, typed("ry"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(recordIn(readWholeFile(imagePath), 0x4000), bytesOf(defaultRecord()));

    // Segment 0 is never examined.
    image.assign(IMAGE_SIZE, 0);
    placeResident(0);
    saveImage();
    run = runScripted({}, typed("r"));
    EXPECT_EQ(afterScreen(run), "");
    EXPECT_EQ(readWholeFile(imagePath), image);
}

TEST_F(ResidentTest, CandidatesWithoutTheProbeArePassedOverWhereverTheyStand) {
    // The marker with all but the probe's last character behind it, in the
    // segments right before the copy and at the ends of the host's
    // 4096-segment reads; a second copy further up stays as it is.
    for (uint32_t decoy : {0x0FFFu, 0x1000u, 0x1FFFu, 0x2FFEu, 0x2FFFu})
        memcpy(&image[decoy * 16], "IN=DIMGUARD v1.2-", 17);
    placeResident(0x3000);
    placeResident(0x3010);
    saveImage();
    ScriptedRun run = runScripted({}, typed("ry"));
    EXPECT_EQ(run.status, 0);
    std::vector<uint8_t> expected = image;
    std::copy_n(bytesOf(defaultRecord()).begin(), RECORD_SIZE, expected.begin() + 0x30000 + 3);
    EXPECT_EQ(readWholeFile(imagePath), expected);
}

// The search goes on right after a false candidate, up to the last
// segment: a copy in the segment after one, at the bottom and at the top.
TEST_F(ResidentTest, TheCopyRightBehindAFalseCandidateIsFound) {
    for (uint32_t copy : {0x0002u, 0x3000u, 0xFFFEu}) {
        image.assign(IMAGE_SIZE, 0xCC);
        memcpy(&image[(copy - 1) * 16], "IN=DIMGUARD v1.2-", 17);
        placeResident(copy);
        saveImage();
        ScriptedRun run = runScripted({}, typed("ry"));
        EXPECT_EQ(run.status, 0) << std::hex << copy;
        std::vector<uint8_t> expected = image;
        std::copy_n(bytesOf(defaultRecord()).begin(), RECORD_SIZE, expected.begin() + copy * 16 + 3);
        EXPECT_EQ(readWholeFile(imagePath), expected) << std::hex << copy;
    }
}

// Memory that answers with a read error: /proc/self/mem is a regular file
// whose reads fail (EIO) where the process has nothing mapped, as in its
// lowest megabyte.
TEST_F(ResidentTest, AnImageThatCannotBeReadIsAnError) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc here";
    setVariable("DGSETUP_MEMORY", "/proc/self/mem");
    ScriptedRun run = runScripted({}, typed("r"));
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(afterScreen(run), "");
    EXPECT_EQ(run.errors, RESIDENT_SEARCH_FAILED);
    EXPECT_EQ(readWholeFile(target), makeSample(defaultRecord(), SampleLayout{})) << "the save stands";
}

#ifdef RLIMIT_FSIZE
// A sparse image whose blocks cannot be written (as on a full filesystem):
// here a file size limit below the copy makes every write there fail.
TEST_F(ResidentTest, AnImageThatRefusesTheWriteKeepsItsOldSettings) {
    placeResident(0x2000);
    image.resize(0x30000);
    saveImage();
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 0x10000;
    void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ScriptedRun run = runScripted({}, typed("ry"));
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(afterScreen(run), RESIDENT_OFFER);
    EXPECT_EQ(run.errors, RESIDENT_UPDATE_FAILED);
    EXPECT_EQ(readWholeFile(imagePath), image);
}

#endif

}  // namespace

namespace {

// Blocks that look almost like DIMGUARD's, each below the real copy at
// 0x2000: the first one that passes the marker and the 14-character probe
// would be taken, and the real copy left alone.
TEST_F(ResidentTest, OnlyTheMarkerAndTheWholeProbeMakeACopy) {
    struct Case {
        const char* name;
        const char* marker;
        const char* text;  // at offset 3
    };
    const Case cases[] = {
        {"the probe without the marker", "IM=", SIGNATURE_TEXT},
        {"the marker in another case", "in=", SIGNATURE_TEXT},
        {"the marker's last character differs", "IN-", SIGNATURE_TEXT},
        {"the probe's trailing blank differs", "IN=", "DIMGUARD v1.2-screen blanking and locking utility"},
        {"the probe's first character differs", "IN=", "XIMGUARD v1.2 screen blanking and locking utility"},
    };
    for (const Case& c : cases) {
        image.assign(IMAGE_SIZE, 0xCC);
        placeResident(0x1000, c.text);
        memcpy(&image[0x10000], c.marker, 3);
        placeResident(0x2000);
        saveImage();
        ScriptedRun run = runScripted({}, typed("ry"));
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.errors, "") << c.name;
        std::vector<uint8_t> expected = image;
        std::copy_n(bytesOf(defaultRecord()).begin(), RECORD_SIZE, expected.begin() + 0x20000 + 3);
        EXPECT_EQ(readWholeFile(imagePath), expected) << c.name << ": only the real copy is updated";
    }
}

// The probe is 14 characters and no more: a copy whose text differs from
// the 15th on is DIMGUARD's, and its record is where the file says (offset
// 300 - 174 = 126 here).
TEST_F(ResidentTest, TheProbeEndsWithItsTrailingBlank) {
    SampleLayout layout;
    layout.recordOffset = 300;
    writeWholeFile(target, makeSample(defaultRecord(), layout));
    memcpy(&image[0x2000 * 16], "IN=DIMGUARD v1.2 X", 18);
    SettingsRecord resident = residentRecord();
    memcpy(&image[0x2000 * 16 + 126], &resident, RECORD_SIZE);
    saveImage();
    ScriptedRun run = runScripted({}, typed("ry"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterScreen(run), RESIDENT_OFFER);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(recordIn(readWholeFile(imagePath), 0x2000, 126), bytesOf(defaultRecord()));
}

TEST_F(ResidentTest, SegmentFFFFIsNeverExamined) {
    placeResident(0xFFFF);
    saveImage();
    ScriptedRun run = runScripted({}, typed("r"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterScreen(run), "");
    EXPECT_FALSE(run.inputEnded) << "no offer, so no key is asked for";
    EXPECT_EQ(readWholeFile(imagePath), image);
}

// An image may end right behind the record: its last byte is memory too.
TEST_F(ResidentTest, ARecordEndingTheImageIsUpdated) {
    image.assign(0x4000 * 16 + 3 + RECORD_SIZE, 0);
    placeResident(0x4000);
    saveImage();
    ScriptedRun run = runScripted({}, typed("ry"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(recordIn(readWholeFile(imagePath), 0x4000), bytesOf(defaultRecord()));
}

// A candidate whose probe the image's end cuts short holds no copy, even
// right behind a candidate whose probe differed only in its first byte.
TEST_F(ResidentTest, AProbeCutByTheImagesEndIsNoCopy) {
    image.assign(0x5000 * 16 + 3 + SIGNATURE_PROBE_LENGTH - 1, 0);
    memcpy(&image[0x4000 * 16], "IN=XIMGUARD v1.2 ", 17);
    memcpy(&image[0x5000 * 16], "IN=DIMGUARD v1.2", 16);
    saveImage();
    ScriptedRun run = runScripted({}, typed("r"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterScreen(run), "");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(readWholeFile(imagePath), image);
}

// The destination is (file offset - 174) mod 65536, and the whole record
// must fit the segment: ending exactly at its end is fine.
TEST_F(ResidentTest, TheDestinationIsTheFileOffsetLess174Mod65536) {
    struct Case {
        int32_t recordOffset;
        uint16_t destination;
    };
    const Case cases[] = {
        {0x10000 - RECORD_SIZE + 174, 0x10000 - RECORD_SIZE},  // ends at the segment's end
        {65710 + 177, 177},                                    // past 64 KiB: wraps round
        {65710 + 0x9000, 0x9000},                              // bit 15 of the destination set
    };
    for (Case c : cases) {
        SampleLayout layout;
        layout.recordOffset = c.recordOffset;
        SettingsRecord changed = defaultRecord();
        changed.toggleKey = 0x2064;
        writeWholeFile(target, makeSample(changed, layout));
        image.assign(IMAGE_SIZE, 0xCC);
        placeResident(0x3000, SIGNATURE_TEXT, c.destination);
        memcpy(&image[0x3000 * 16 + 3], SIGNATURE_TEXT, SIGNATURE_PROBE_LENGTH);
        saveImage();
        ScriptedRun run = runScripted({}, typed("ry"));
        EXPECT_EQ(run.status, 0) << c.recordOffset;
        EXPECT_EQ(run.errors, "") << c.recordOffset;
        std::vector<uint8_t> expected = image;
        std::copy_n(bytesOf(defaultRecord()).begin(), RECORD_SIZE, expected.begin() + 0x30000 + c.destination);
        EXPECT_EQ(readWholeFile(imagePath), expected) << c.recordOffset;
    }
}

// Offset 72, the password field's last byte, is the odd one after the 36
// words: it must reach the file and memory like every other byte. The old
// values differ from the new ones there in both.
TEST_F(ResidentTest, TheRecordsLastByteReachesTheFileAndMemory) {
    struct Case {
        const char* name;
        std::vector<KeystrokeWord> keys;
        uint8_t last;  // the new record's byte 72
    };
    const Case cases[] = {
        {"restore carries it through", typed("ry"), 0x55},
        {"a ten-code password ends there", typed("c\rzld1234567890\rsy"), 0x00},
    };
    for (const Case& c : cases) {
        SettingsRecord file = defaultRecord();
        file.password[PASSWORD_FIELD_SIZE - 1] = 0x55;
        writeWholeFile(target, makeSample(file, SampleLayout{}));
        image.assign(IMAGE_SIZE, 0xCC);
        placeResident(0x2000);
        image[0x20000 + 3 + RECORD_SIZE - 1] = 0x77;
        saveImage();
        ScriptedRun run = runScripted({}, c.keys);
        EXPECT_EQ(run.status, 0) << c.name;
        std::vector<uint8_t> saved = readWholeFile(target);
        ASSERT_GE(saved.size(), 177 + RECORD_SIZE);
        std::vector<uint8_t> inFile(saved.begin() + 177, saved.begin() + 177 + RECORD_SIZE);
        scrambleBytes(inFile.data(), RECORD_SIZE, 3);
        EXPECT_EQ(inFile[RECORD_SIZE - 1], c.last) << c.name << ": the file";
        EXPECT_EQ(recordIn(readWholeFile(imagePath), 0x2000)[RECORD_SIZE - 1], c.last) << c.name << ": memory";
        EXPECT_EQ(recordIn(readWholeFile(imagePath), 0x2000), inFile) << c.name << ": memory holds the saved record";
    }
}

}  // namespace
