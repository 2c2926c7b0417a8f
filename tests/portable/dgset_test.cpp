// DGSET in-process: the file failures that only a failing system shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/dgset_flow.h"
#include "platform/file_faults.h"
#include "expected_texts.h"
#include "sample_maker.h"
#include "scripted_console.h"
#include "environment.h"
#include "temp_dir.h"

namespace {

struct DgsetTest : ::testing::Test {
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::vector<uint8_t> original = makeSample(defaultRecord(), SampleLayout{});
    void SetUp() override {
        std::filesystem::current_path(dir.path);
        unsetVariable("DGSETUP_MEMORY");
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        clearFileFaults();
    }
};

TEST_F(DgsetTest, FileFailuresEndWith255AndTheirMessage) {
    struct Case {
        FileCall call;
        std::vector<std::string> arguments;
        std::string errors;
    };
    const Case cases[] = {
        {FileCall::OPEN, {"t.com"}, openError("T.COM")},
        {FileCall::SEEK, {"t.com"}, fileError("read", "T.COM")},
        {FileCall::READ_BLOCK, {"t.com", "delay=5"}, fileError("read", "T.COM")},
        {FileCall::READ_AT, {"t.com", "delay=5"}, fileError("read", "T.COM")},
        {FileCall::CLOSE, {"t.com"}, fileError("close", "T.COM")},
        {FileCall::WRITE_AT, {"t.com", "delay=5"}, fileError("write", "T.COM")},
        {FileCall::SYNC, {"t.com", "delay=5"}, fileError("write", "T.COM")},
        {FileCall::CLOSE, {"t.com", "delay=5"}, fileError("write", "T.COM")},
        {FileCall::WRITE_AT, {"/R", "t.com", "delay=5"}, fileError("write", "T.COM")},
        {FileCall::LOCK, {"t.com", "delay=5"}, fileError("write", "T.COM")},
    };
    for (const Case& c : cases) {
        writeWholeFile(dir.file("t.com"), original);
        failNextFileCall(c.call);
        ScriptedRun run = runScriptedProgram(runDgset, c.arguments, {});
        EXPECT_EQ(run.status, 255) << c.errors;
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output, "") << c.errors;
        clearFileFaults();
    }
}

// A file that is not DIMGUARD and then fails to close: both are said.
TEST_F(DgsetTest, AFailedCloseAfterNotDimguardIsReported) {
    writeWholeFile(dir.file("plain.com"), std::vector<uint8_t>(3000, 'A'));
    failNextFileCall(FileCall::CLOSE);
    ScriptedRun run = runScriptedProgram(runDgset, {"plain.com"}, {});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, crlf("Oops! File to modify is not DIMGUARD!\n\aError! Can not close PLAIN.COM!\n\a"));
}

// Lines DGSET takes, each with the record it saves: every value at its
// edge, every way of naming a setting.
TEST_F(DgsetTest, AcceptedLinesSaveTheirSettings) {
    struct Case {
        std::vector<std::string> words;  // after the file's name
        void (*change)(SettingsRecord&);
    };
    const Case cases[] = {
        {{"delay=60"}, [](SettingsRecord& r) { setDelayMinutes(r, 60); }},
        {{"DELAY=0"}, [](SettingsRecord& r) { setDelayMinutes(r, 0); }},
        {{"blank=word:ABCF"}, [](SettingsRecord& r) { r.blankLockKey = 0xABCF; }},
        {{"lock=WORD:09ef"}, [](SettingsRecord& r) { r.lockKey = 0x09EF; }},
        {{"toggle=q", "Lock=w", "BLANK=e"},
         [](SettingsRecord& r) {
             r.toggleKey = 0x1051;
             r.lockKey = 0x1157;
             r.blankLockKey = 0x1245;
         }},
        {{"password=ABCDE12345"},
         [](SettingsRecord& r) {
             const uint8_t codes[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x02, 0x03, 0x04, 0x05, 0x06, 0};
             setPassword(r, codes);
         }},
        {{"password=90"},
         [](SettingsRecord& r) {
             const uint8_t codes[] = {0x0A, 0x0B, 0};
             setPassword(r, codes);
         }},
        {{"-r", "delay=9"}, [](SettingsRecord& r) { setDelayMinutes(r, 9); }},
        {{"delay=9", "defaults"},
         [](SettingsRecord& r) {
             restoreDefaults(r);
             setDelayMinutes(r, 9);
         }},
    };
    SettingsRecord own = defaultRecord();
    own.blankLockKey = 0x2D78;
    own.password[0] = 0x1F;
    own.password[1] = 0;
    std::vector<uint8_t> before = makeSample(own, SampleLayout{});
    for (const Case& c : cases) {
        writeWholeFile(dir.file("t.com"), before);
        std::vector<std::string> arguments = c.words;
        arguments.insert(arguments.begin() + (c.words[0] == "-r" ? 1 : 0), "t.com");
        ScriptedRun run = runScriptedProgram(runDgset, arguments, {});
        SettingsRecord expected = own;
        c.change(expected);
        EXPECT_EQ(run.status, 0) << c.words[0];
        // No memory image is named here: -r says no copy was made.
        EXPECT_EQ(run.errors, c.words[0] == "-r" ? NO_MEMORY_NAMED : "") << c.words[0];
        EXPECT_EQ(readWholeFile(dir.file("t.com")), makeSample(expected, SampleLayout{})) << c.words[0];
    }
}

// The listing shows the record's own fields: the first copy of the delay,
// words with all four digits, and no password where there is no code.
TEST_F(DgsetTest, TheListingShowsTheFieldsAsStored) {
    SettingsRecord record = defaultRecord();
    record.delayTicks = 2 * 1092;
    record.delayTicksCopy = 3;
    record.blankLockKey = 0x0041;
    record.lockKey = 0x0C2D;
    record.password[0] = 0;
    writeWholeFile(dir.file("t.com"), makeSample(record, SampleLayout{}));
    ScriptedRun run = runScriptedProgram(runDgset, {"t.com"}, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, crlf("delay=2\nticks=2184\nblank=A\nlock=-\ntoggle=D\nblank_word=0041\n"
                               "lock_word=0C2D\ntoggle_word=2044\npassword=none\n"));
}

// A setting where the file's name belongs, a password perhaps: never shown.
// A file whose name holds "=" is still a file.
TEST_F(DgsetTest, ASettingInTheFilesPlaceIsNeverShown) {
    const std::vector<std::vector<std::string>> lines = {
        {"password=SECRET7"},
        {"pasword=X", "delay=5"},
        {"/R", "password=AB12", "delay=3"},
        {"PASSWORD="},
    };
    for (const std::vector<std::string>& line : lines) {
        ScriptedRun run = runScriptedProgram(runDgset, line, {});
        EXPECT_EQ(run.status, 1) << line[0];
        EXPECT_EQ(run.errors, NO_FILE_NAMED) << line[0];
        EXPECT_EQ(run.output, "");
    }
    writeWholeFile(dir.file("a=b.com"), original);
    ScriptedRun run = runScriptedProgram(runDgset, {"a=b.com", "delay=5"}, {});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(readWholeFile(dir.file("a=b.com")), original);
}

// A listing cut short, anywhere, as a full disk cuts it: never success.
TEST_F(DgsetTest, AListingThatCannotBeWrittenWholeEndsWith255) {
    writeWholeFile(dir.file("t.com"), original);
    ScriptedRun whole = runScriptedProgram(runDgset, {"t.com"}, {});
    ASSERT_EQ(whole.status, 0);
    for (size_t room : {size_t{0}, size_t{1}, whole.output.size() / 2, whole.output.size() - 1}) {
        limitOutput(room);
        ScriptedRun run = runScriptedProgram(runDgset, {"t.com"}, {});
        EXPECT_EQ(run.status, 255) << room << " bytes of room";
        EXPECT_EQ(run.errors, LISTING_NOT_WRITTEN) << room;
    }
    limitOutput(whole.output.size());
    EXPECT_EQ(runScriptedProgram(runDgset, {"t.com"}, {}).status, 0) << "just room enough";
    EXPECT_EQ(readWholeFile(dir.file("t.com")), original);
}

}  // namespace
