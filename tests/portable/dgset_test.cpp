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

// Runs the DGSET command line inside the test process and checks its exit status, its two text
// streams and the bytes left in the file. SetUp enters a temporary directory, so bare names such
// as "t.com" resolve there, and unsets DGSETUP_MEMORY so that no memory image is named. Each test
// writes a sample file, arms a file fault or an output limit where it needs one, and then calls
// runScriptedProgram with the words of the line. TearDown leaves the directory before its TempDir
// member is destroyed and clears faults so that none reaches the next test.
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
    const std::string T_COM = shownName("t.com");
    const Case cases[] = {
        {FileCall::OPEN, {"t.com"}, openError(T_COM)},
        {FileCall::SEEK, {"t.com"}, fileError("read", T_COM)},
        {FileCall::READ_BLOCK, {"t.com", "delay=5"}, fileError("read", T_COM)},
        {FileCall::READ_AT, {"t.com", "delay=5"}, fileError("read", T_COM)},
        {FileCall::CLOSE, {"t.com"}, fileError("close", T_COM)},
        {FileCall::WRITE_AT, {"t.com", "delay=5"}, fileError("write", T_COM)},
        {FileCall::SYNC, {"t.com", "delay=5"}, fileError("write", T_COM)},
        {FileCall::CLOSE, {"t.com", "delay=5"}, fileError("write", T_COM)},
        {FileCall::WRITE_AT, {"/R", "t.com", "delay=5"}, fileError("write", T_COM)},
        {FileCall::LOCK, {"t.com", "delay=5"}, fileError("write", T_COM)},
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
    EXPECT_EQ(run.errors, NOT_DIMGUARD + fileError("close", shownName("plain.com")));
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
             // A key given as a letter is saved as scan code and upper-case character, whatever
             // case was typed: q becomes 0x10 and 0x51. The word: form above is stored digit for
             // digit.
             r.toggleKey = 0x1051;
             r.lockKey = 0x1157;
             r.blankLockKey = 0x1245;
         }},
        {{"password=ABCDE12345"},
         [](SettingsRecord& r) {
             // Passwords are kept as scan codes, not characters: A is 0x1E, 1 is 0x02. Ten codes
             // and the closing zero are the longest case here.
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
             // Defaults come first although the word stands last on the line, so delay=9 survives
             // them.
             restoreDefaults(r);
             setDelayMinutes(r, 9);
         }},
    };
    // Differs from the defaults in a key and the password, so a save that resets fields the line
    // did not name shows up in the comparison.
    SettingsRecord own = defaultRecord();
    own.blankLockKey = 0x2D78;
    own.password[0] = 0x1F;
    own.password[1] = 0;
    std::vector<uint8_t> before = makeSample(own, SampleLayout{});
    for (const Case& c : cases) {
        writeWholeFile(dir.file("t.com"), before);
        std::vector<std::string> arguments = c.words;
        // The file's name goes first, except behind the switch: "-r t.com delay=9".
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
    // 2 * 1092 = 2184 ticks must list as delay=2; the differing copy would show if the wrong field
    // were read.
    record.delayTicks = 2 * 1092;
    record.delayTicksCopy = 3;
    record.blankLockKey = 0x0041;
    // The low byte 0x2D is the character "-", so lock=- is a real key here, and the word keeps its
    // leading zero.
    record.lockKey = 0x0C2D;
    record.password[0] = 0;
    writeWholeFile(dir.file("t.com"), makeSample(record, SampleLayout{}));
    ScriptedRun run = runScriptedProgram(runDgset, {"t.com"}, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, crlf("delay=2\nticks=2184\nblank=A\nlock=-\ntoggle=D\nblank_word=0041\n"
                               "lock_word=0C2D\ntoggle_word=2044\npassword=none\n"));
}

// A hotkey whose character is no printable ASCII but the blank's (a control
// code, the blank, a byte past 7Eh) is listed as its word, in the form
// DGSET takes back: the listing stays nine lines of text a script can read.
TEST_F(DgsetTest, AHotkeyThatIsNoPrintableCharacterIsListedAsItsWord) {
    struct Case {
        KeystrokeWord key;
        std::string listed;
    };
    const Case cases[] = {
        {0x2D00, "word:2D00"},                                        // Alt-X: NUL
        {0x240A, "word:240A"},                                        // a line feed
        {0x1C0D, "word:1C0D"},                                        // Enter
        {0x011B, "word:011B"},                                        // Esc
        {0x0E08, "word:0E08"},                                        // Backspace
        {0x0F09, "word:0F09"},                                        // Tab
        {0x3920, "word:3920"},                                        // the blank
        {0x0E7F, "word:0E7F"},                                        // Ctrl-Backspace: DEL
        {0x0080, "word:0080"},                                        // CP437's first byte past ASCII
        {0x00E1, "word:00E1"}, {0x00FF, "word:00FF"}, {0x0221, "!"},  // the first printable character
        {0x297E, "~"},                                                // the last
        {0x1E61, "A"},                                                // upper-cased, as the screen shows it
        {0x2C5A, "Z"},
    };
    for (const Case& c : cases) {
        SettingsRecord record = defaultRecord();
        record.toggleKey = c.key;
        writeWholeFile(dir.file("t.com"), makeSample(record, SampleLayout{}));
        ScriptedRun run = runScriptedProgram(runDgset, {"t.com"}, {});
        EXPECT_EQ(run.status, 0) << c.listed;
        EXPECT_EQ(run.output, dgsetListing(4, 4370, "Z", "L", c.listed, 0x2C5A, 0x264C, c.key, true)) << c.listed;
        if (c.listed.size() == 1) continue;
        // Given back, the listed word is the very key.
        writeWholeFile(dir.file("t.com"), original);
        EXPECT_EQ(runScriptedProgram(runDgset, {"t.com", "toggle=" + c.listed}, {}).status, 0) << c.listed;
        EXPECT_EQ(readWholeFile(dir.file("t.com")), makeSample(record, SampleLayout{})) << c.listed;
    }
}

// Help and version are output a script asked for: one that cannot be
// written whole is said, and ends with 255, never the status of success.
TEST_F(DgsetTest, HelpOrVersionThatCannotBeWrittenIsSaidAndEndsWith255) {
    struct Case {
        std::vector<std::string> words;
        size_t size;  // of the text written whole
        std::string errors;
    };
    const Case cases[] = {
        {{"--help"}, DGSET_USAGE.size(), HELP_NOT_WRITTEN},
        {{}, DGSET_USAGE.size(), HELP_NOT_WRITTEN},
        {{"--version"}, versionLine("DGSET").size(), VERSION_NOT_WRITTEN},
    };
    for (const Case& c : cases) {
        for (size_t room : {size_t{0}, c.size - 1}) {
            limitOutput(room);
            ScriptedRun run = runScriptedProgram(runDgset, c.words, {});
            EXPECT_EQ(run.status, 255) << c.errors << room;
            EXPECT_EQ(run.errors, c.errors) << room;
        }
        limitOutput(c.size);
        ScriptedRun whole = runScriptedProgram(runDgset, c.words, {});
        EXPECT_EQ(whole.status, c.words.empty() ? 1 : 0) << c.errors << ": just room enough";
        EXPECT_EQ(whole.errors, "");
    }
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
    // Nothing, one byte, half, and one byte short of the whole: the last catches a failure noticed
    // only at the very end.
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
