// Start-up, the settings screen and the main menu, as the user sees them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "platform/command_line.h"
#include "platform/file_faults.h"
#include "storage/target_session.h"
#include "expected_texts.h"
#include "sample_maker.h"
#include "scripted_console.h"
#include "environment.h"
#include "temp_dir.h"

namespace {

constexpr KeystrokeWord ESC = 0x011B, F1 = 0x3B00, SPACE = 0x3920, CTRL_Q = 0x1011, ALT_Q = 0x1000, ALT_R = 0x1300,
                        CTRL_C = 0x2E03;

// The order of the members matters: target is built from dir, and previous must be taken before
// SetUp changes the current directory.
struct ProgramTest : ::testing::Test {
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::string target = dir.file("DIMGUARD.COM");
    void SetUp() override {
        std::filesystem::current_path(dir.path);
        unsetVariable("DGSETUP_MEMORY");
        SampleLayout layout;
        layout.size = 1000;
        SettingsRecord record = defaultRecord();
        record.blankLockKey = 0x2C7A;  // z, shown Z
        // Fills the password field from index 2 on with 0xA2, 0xA3 and so forth, bytes that no
        // default has, so the restore test can tell whether they were kept.
        for (size_t i = 2; i < PASSWORD_FIELD_SIZE; ++i) record.password[i] = static_cast<uint8_t>(0xA0 + i);
        writeWholeFile(target, makeSample(record, layout));
        original = readWholeFile(target);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        clearFileFaults();
    }
    std::vector<uint8_t> original;
};

TEST_F(ProgramTest, HelpRequestsShowTheUsageAndEndWithOne) {
    // Only the first argument decides, and whatever follows the question mark is ignored. The
    // usage goes to the normal output, yet the status is 1.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"?"}, {"/?"}, {"-?"}, {"/?x"}, {"?", "x"}, {"-?", "a", "b"}, {"?anything"}}) {
        ScriptedRun run = runScripted(args, {});
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.output, USAGE) << args[0];
        EXPECT_EQ(run.errors, "");
    }
}

TEST_F(ProgramTest, LongHelpInEitherCaseIsAHelpRequestButOnlyWhole) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"--HELP"}, {"--Help"}, {"--help", "x"}, {"--help", "a", "b"}}) {
        ScriptedRun run = runScripted(args, {});
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.output, USAGE) << args[0];
        EXPECT_EQ(run.errors, "");
    }
    // Anything else is a file name, as before.
    for (std::string name : {"--helpx", "--hel", "-help", "--", "-x", "--h"}) {
        ScriptedRun run = runScripted({name}, {});
        EXPECT_EQ(run.status, 255) << name;
        EXPECT_EQ(run.output, "") << name;
        EXPECT_EQ(run.errors, openError(shownName(name))) << name;
    }
}

TEST_F(ProgramTest, SettingsScreenThenQuitKeysLeaveTheFileAlone) {
    for (KeystrokeWord quit : {KeystrokeWord{0x1051}, KeystrokeWord{0x1071}, ESC}) {
        // Ctrl-Q and Alt-Q share scan code 0x10 with Q and differ only in the character, so the
        // menu must not quit on the scan code alone; the same goes for Alt-R, which must not
        // restore.
        ScriptedRun run = runScripted({}, {F1, SPACE, CTRL_Q, ALT_Q, ALT_R, CTRL_C, 0x1E61, quit});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, DEFAULT_SCREEN) << "ignored keys print nothing";
        EXPECT_EQ(run.errors, "");
        // The run stopped at the quit key, not because the script ran out of keys.
        EXPECT_FALSE(run.inputEnded);
        EXPECT_EQ(readWholeFile(target), original);
    }
}

// DGSETUP's screen shows a hotkey's character byte as it is, whatever it
// is (DGSET's listing names such keys by their words instead).
TEST_F(ProgramTest, TheScreenShowsAnyHotkeyCharacterAsItIs) {
    SettingsRecord record = defaultRecord();
    record.blankLockKey = 0x3B00;  // F1: NUL
    record.lockKey = 0x1C0D;       // Enter: CR
    record.toggleKey = 0x00E1;     // a CP437 byte past ASCII
    writeWholeFile(target, makeSample(record, SampleLayout{}));
    ScriptedRun run = runScripted({}, {0x1071});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, settingsScreen(4, '\0', '\r', '\xE1'));
}

TEST_F(ProgramTest, TargetSelection) {
    std::filesystem::rename(target, dir.file("dimguard.com"));
    writeWholeFile(dir.file("other.bin"), makeSample(defaultRecord(), SampleLayout{}));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errors;
    };
    const Case cases[] = {
        {{}, 0, ""},  // the default name finds dimguard.com
        {{"dimguard.com"}, 0, ""},
        {{"other.bin"}, 0, ""},
        {{"/x"}, 255, openError(shownName("/x"))},
        {{"missing.com"}, 255, openError(shownName("missing.com"))},
        {{"Missing.Com"}, 255, openError(shownName("Missing.Com"))},
        {{std::string(127, 'a')}, 255, openError(shownName(std::string(127, 'a')))},
        {{std::string(128, 'a')}, 255, openError(shownName(std::string(128, 'a')))},
    };
    for (const Case& c : cases) {
        ScriptedRun run = runScripted(c.args, {0x1071});
        EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output, c.status == 0 ? DEFAULT_SCREEN : "");
    }
}

// Two words or more: where a shell expands wildcards ("dgsetup *.COM") they
// are refused, nothing opened, so that R saves into no file the user never
// named; elsewhere (DOS) both are ignored and DIMGUARD.COM is opened.
TEST_F(ProgramTest, TwoWordsOrMoreAreRefusedOrIgnoredAsThePlatformSays) {
    writeWholeFile(dir.file("A.COM"), original);
    writeWholeFile(dir.file("B.COM"), original);
    for (std::vector<std::string> args : {std::vector<std::string>{"A.COM", "B.COM"},
                                          {"A.COM", "B.COM", "DIMGUARD.COM"},
                                          {"DIMGUARD.COM", "x"},
                                          {"nosuch.com", "x"}}) {
        ScriptedRun run = runScripted(args, {0x1352});  // R: restore and save
        if (ONE_NAME_ONLY) {
            EXPECT_EQ(run.status, 1) << args[0];
            EXPECT_EQ(run.errors, ONE_NAME_ONLY_REFUSAL) << args[0];
            EXPECT_EQ(run.output, "") << args[0];
            EXPECT_EQ(readWholeFile(target), original) << args[0];
        } else {
            EXPECT_EQ(run.status, 0) << args[0];
            EXPECT_EQ(run.output, DEFAULT_SCREEN) << args[0];
            EXPECT_NE(readWholeFile(target), original) << args[0] << ": DIMGUARD.COM restored";
            writeWholeFile(target, original);
        }
        EXPECT_EQ(readWholeFile(dir.file("A.COM")), original) << args[0];
        EXPECT_EQ(readWholeFile(dir.file("B.COM")), original) << args[0];
    }
}

// Help that standard output does not take whole (a full disk) is said,
// and ends with 255, not the 1 of a help text shown.
TEST_F(ProgramTest, HelpThatCannotBeWrittenIsSaidAndEndsWith255) {
    for (size_t room : {size_t{0}, USAGE.size() / 2, USAGE.size() - 1}) {
        limitOutput(room);
        ScriptedRun run = runScripted({"--help"}, {});
        EXPECT_EQ(run.status, 255) << room << " bytes of room";
        EXPECT_EQ(run.errors, HELP_NOT_WRITTEN) << room;
    }
    limitOutput(USAGE.size());
    ScriptedRun whole = runScripted({"?"}, {});
    EXPECT_EQ(whole.status, 1) << "just room enough";
    EXPECT_EQ(whole.errors, "");
}

TEST_F(ProgramTest, LongNameIsRefusedNotCut) {
    // Cut to 127 characters this name would open the existing file.
    std::string name127(127, 'b');
    writeWholeFile(dir.file(name127), makeSample(defaultRecord(), SampleLayout{}));
    ScriptedRun run = runScripted({name127 + "c"}, {0x1071});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
}

TEST_F(ProgramTest, NotDimguard) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    SampleLayout cut;
    // The record starts at 177 and takes 73 bytes, so it needs a file of 250; this one has 249.
    // The signature is still whole, so only a check of the length can refuse it.
    cut.size = 177 + RECORD_SIZE - 1;
    const Case cases[] = {
        {"no signature", std::vector<uint8_t>(5000, 0x41)},
        {"empty", {}},
        {"the record runs past the end", makeSample(defaultRecord(), cut)},
    };
    for (const Case& c : cases) {
        writeWholeFile(target, c.bytes);
        ScriptedRun run = runScripted({}, {});
        // A file that is not DIMGUARD gets a message but still ends with 0, unlike a failed file
        // call, and no key is asked for.
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.errors, NOT_DIMGUARD) << c.name;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(readWholeFile(target), c.bytes) << c.name;
    }
}

TEST_F(ProgramTest, RestoreWritesTheDefaultsAndNothingElse) {
    ScriptedRun run = runScripted({"dimguard.com"}, {F1, 0x1372});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, DEFAULT_SCREEN);
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(run.inputEnded) << "R asks for nothing when DIMGUARD is not resident";

    SettingsRecord expected = defaultRecord();
    // Restoring resets only the first two password bytes; the filler behind them must come through
    // as SetUp wrote it.
    for (size_t i = 2; i < PASSWORD_FIELD_SIZE; ++i) expected.password[i] = static_cast<uint8_t>(0xA0 + i);
    SampleLayout layout;
    layout.size = 1000;
    EXPECT_EQ(readWholeFile(target), makeSample(expected, layout));
}

TEST_F(ProgramTest, FileFailuresEndWithAnErrorNotSuccess) {
    struct Case {
        FileCall call;
        std::vector<KeystrokeWord> keys;
        std::string errors;
    };
    // The reading faults strike before the menu, so they need no keys. A failed CLOSE is reported
    // as a write error after R (0x1352), but as a close error after Q (0x1051), when nothing was
    // to be saved.
    const Case cases[] = {
        {FileCall::OPEN, {}, openError("DIMGUARD.COM")},
        {FileCall::SEEK, {}, fileError("read", "DIMGUARD.COM")},
        {FileCall::READ_BLOCK, {}, fileError("read", "DIMGUARD.COM")},
        {FileCall::READ_AT, {}, fileError("read", "DIMGUARD.COM")},
        {FileCall::WRITE_AT, {0x1352}, fileError("write", "DIMGUARD.COM")},
        {FileCall::SYNC, {0x1352}, fileError("write", "DIMGUARD.COM")},
        {FileCall::CLOSE, {0x1352}, fileError("write", "DIMGUARD.COM")},
        {FileCall::CLOSE, {0x1051}, fileError("close", "DIMGUARD.COM")},
    };
    for (const Case& c : cases) {
        failNextFileCall(c.call);
        ScriptedRun run = runScripted({}, c.keys);
        EXPECT_EQ(run.status, 255) << c.errors;
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_FALSE(run.inputEnded);
        clearFileFaults();
    }
}

TEST_F(ProgramTest, InputEndingInTheMenuWritesNothing) {
    ScriptedRun run = runScripted({}, {F1});
    EXPECT_TRUE(run.inputEnded);
    // Neither 0 nor 1 will do: the first would claim success and the second is what a help request
    // returns.
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, 1);
    EXPECT_EQ(readWholeFile(target), original);
}

}  // namespace

namespace {

// A name opens as long as the system takes it (a folder's path of 128 or
// 200 characters, the DOS build's limit long past); one of TARGET_NAME_SIZE
// characters or more never reaches the file system, and the message names
// it as the build shows names, cut with "..." past what it can show.
TEST_F(ProgramTest, LongNamesOpenTooLongOnesAreRefusedWhole) {
    std::filesystem::create_directory(dir.file("sub"));
    for (size_t length : {124, 196}) {
        const std::string name = "sub/" + std::string(length, 'n');
        ASSERT_TRUE(writeWholeFile(name, original));
        ScriptedRun run = runScripted({name}, {0x1071});
        EXPECT_EQ(run.status, 0) << name.size();
        EXPECT_EQ(run.errors, "") << name.size();
        EXPECT_EQ(run.output, DEFAULT_SCREEN) << name.size();
    }
    for (size_t length : {TARGET_NAME_SIZE - 4, TARGET_NAME_SIZE + 100}) {
        ScriptedRun run = runScripted({"sub/" + std::string(length, 'm')}, {0x1071});
        EXPECT_EQ(run.status, 255) << length;
        EXPECT_EQ(run.output, "") << length;
        EXPECT_EQ(run.errors, openError(shownName("sub/" + std::string(248, 'm')) + "...")) << length;
    }
}

}  // namespace
