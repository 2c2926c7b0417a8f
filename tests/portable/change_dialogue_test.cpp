// The change dialogue and the password entry, keystroke by keystroke.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "dialogue/change_dialogue.h"
#include "dialogue/password_entry.h"
#include "expected_texts.h"
#include "sample_maker.h"
#include "scripted_console.h"
#include "environment.h"
#include "temp_dir.h"

namespace {

constexpr KeystrokeWord ENTER = 0x1C0D, BACKSPACE = 0x0E08, ESC = 0x011B, F1 = 0x3B00, CTRL_H = 0x2308, SPACE = 0x3920,
                        ALT_65 = 0x0041, ALT_0 = 0x0000;

const std::string DIALOGUE_START = CHANGE_INTRO + delayPrompt(4);
const std::string SAVE_MENU = saveMenu("DIMGUARD.COM");

struct ChangeTest : ::testing::Test {
    TempDir dir;
    // Taken when the fixture is built, before SetUp changes the directory. TearDown goes back
    // there before the member dir is destroyed, so the temporary folder is no longer the current
    // one by then.
    std::filesystem::path previous = std::filesystem::current_path();
    std::string target = dir.file("DIMGUARD.COM");
    std::vector<uint8_t> original;
    SampleLayout layout;
    void SetUp() override {
        std::filesystem::current_path(dir.path);
        // A value inherited from the environment would otherwise name a memory image to the
        // program.
        unsetVariable("DGSETUP_MEMORY");
        layout.size = 600;
        original = makeSample(defaultRecord(), layout);
        writeWholeFile(target, original);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    // The dialogue's part of the output, behind the settings screen.
    static std::string dialoguePart(const ScriptedRun& run) {
        // Output that does not begin with the default screen is returned whole, so a mismatch
        // shows everything and substr is never given a position past the end.
        return run.output.starts_with(DEFAULT_SCREEN) ? run.output.substr(DEFAULT_SCREEN.size()) : run.output;
    }
    // The record as the file holds it now, descrambled.
    SettingsRecord savedRecord() {
        std::vector<uint8_t> bytes = readWholeFile(target);
        EXPECT_EQ(bytes.size(), original.size());
        SettingsRecord record;
        // The offset 177 and the 3 below must agree with where and how makeSample stores the
        // record for this layout. Copying it out gives a properly aligned record and leaves the
        // file's bytes alone.
        memcpy(&record, &bytes[177], RECORD_SIZE);
        scrambleBytes(reinterpret_cast<uint8_t*>(&record), RECORD_SIZE, 3);
        return record;
    }
    // Every byte outside the record as it was.
    void expectOnlyTheRecordChanged() {
        std::vector<uint8_t> bytes = readWholeFile(target);
        ASSERT_EQ(bytes.size(), original.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            if (i < 177 || i >= 177 + RECORD_SIZE) ASSERT_EQ(bytes[i], original[i]) << "byte " << i;
    }
};

TEST_F(ChangeTest, TheTypicalRunSavesExactlyWhatWasTyped) {
    ScriptedRun run = runScripted({}, typed("c5\rxvb") + typed("abc12\r") + typed("S"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(dialoguePart(run),
              DIALOGUE_START + "5\r" + delayInForce(5) + hotkeySteps("XVB") + PASSWORD_PROMPT + "*****" + SAVE_MENU);
    SettingsRecord expected = defaultRecord();
    expected.delayTicks = expected.delayTicksCopy = 5 * 1092;
    expected.blankLockKey = 0x2D78;
    expected.lockKey = 0x2F76;
    expected.toggleKey = 0x3062;
    const uint8_t codes[] = {0x1E, 0x30, 0x2E, 0x02, 0x03, 0};
    memcpy(expected.password, codes, sizeof codes);
    SettingsRecord saved = savedRecord();
    EXPECT_EQ(0, memcmp(&saved, &expected, RECORD_SIZE));
    expectOnlyTheRecordChanged();
}

TEST_F(ChangeTest, DelayLine) {
    struct Case {
        const char* name;
        std::vector<KeystrokeWord> keys;  // up to and including the accepted Enter
        std::string echo;                 // what follows the first prompt, up to the final one
        uint16_t ticks;
    };
    const std::string again = crlf("\a\n") + delayPrompt(4);
    const Case cases[] = {
        {"Enter alone keeps the minutes", typed("\r"), "\r", 4368},
        {"two letters keep them", typed("ab\r"), "ab\r", 4368},
        {"a sign alone keeps them", typed("-\r"), "-\r", 4368},
        {"zero", typed("0\r"), "0\r", 0},
        {"sixty", typed("60\r"), "60\r", 65520},
        {"a blank first", typed(" 7\r"), " 7\r", 7 * 1092},
        {"a digit and a letter", typed("9z\r"), "9z\r", 9 * 1092},
        {"a third character is refused", typed("123\r"), "12\a\r", 12 * 1092},
        {"61 is refused, then taken", typed("61\r") + typed("6\r"), "61\r" + again + "6\r", 6 * 1092},
        {"99 then Enter keeps", typed("99\r\r"), "99\r" + again + "\r", 4368},
        {"-5 is refused", typed("-5\r") + typed("+3\r"), "-5\r" + again + "+3\r", 3 * 1092},
        {"Backspace edits", std::vector<KeystrokeWord>{0x0239, BACKSPACE, BACKSPACE} + typed("2\r"), "9\b \b2\r",
         2 * 1092},
        {"Esc drops the line", typed("9") + std::vector<KeystrokeWord>{ESC} + typed("3\r"), "9\\\r\n3\r", 3 * 1092},
        {"a control character shows as ^ and its letter",
         std::vector<KeystrokeWord>{0x1E01, BACKSPACE, 0x1E01} + typed("\r"), "^A\b \b\b \b^A\r", 4368},
        {"function keys put nothing in the line", std::vector<KeystrokeWord>{F1} + typed("8\r"), "8\r", 8 * 1092},
    };
    for (const Case& c : cases) {
        std::vector<KeystrokeWord> keys = typed("c") + c.keys;
        ScriptedRun run = runScripted({}, keys + typed("zld\rq"));
        std::string expected = DIALOGUE_START + c.echo + delayInForce(c.ticks / 1092);
        EXPECT_EQ(dialoguePart(run).substr(0, expected.size()), expected) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(readWholeFile(target), original) << "quit leaves the file as it was: " << c.name;
        ScriptedRun saved = runScripted({}, keys + typed("zld\rs"));
        EXPECT_EQ(saved.status, 0);
        EXPECT_EQ(savedRecord().delayTicks, c.ticks) << c.name;
        EXPECT_EQ(savedRecord().delayTicksCopy, c.ticks) << c.name;
        writeWholeFile(target, original);
    }
}

TEST_F(ChangeTest, HotkeysTakeAnyKeystrokeWhole) {
    struct Case {
        KeystrokeWord key;
        char shown;
    };
    for (Case c : {Case{0x2C7A, 'Z'}, Case{0x2C5A, 'Z'}, Case{F1, '\0'}, Case{0x1E00, '\0'}, Case{0x0231, '1'},
                   Case{ESC, '\x1b'}}) {
        ScriptedRun run =
            runScripted({}, typed("c\r") + std::vector<KeystrokeWord>{c.key, c.key, c.key} + typed("\rs"));
        EXPECT_EQ(run.status, 0);
        std::string part = dialoguePart(run);
        EXPECT_NE(part.find(hotkeySteps(std::string(3, c.shown))), std::string::npos) << std::hex << c.key;
        SettingsRecord saved = savedRecord();
        EXPECT_EQ(saved.blankLockKey, c.key);
        EXPECT_EQ(saved.lockKey, c.key);
        EXPECT_EQ(saved.toggleKey, c.key);
    }
}

TEST_F(ChangeTest, Password) {
    const std::vector<KeystrokeWord> TEN = typed("1234567890");
    struct Case {
        const char* name;
        std::vector<KeystrokeWord> keys;  // before the Enter that ends the entry
        std::string echo;
        std::vector<uint8_t> field;  // the password field's leading bytes
    };
    const Case cases[] = {
        {"empty gives no password", {}, "", {0xFF, 0x00}},
        {"Backspace at the start does nothing", {BACKSPACE, BACKSPACE}, "", {0xFF, 0x00}},
        {"A B Backspace C",
         typed("AB") + std::vector<KeystrokeWord>{BACKSPACE} + typed("C"),
         "**\b \b*",
         {0x1E, 0x2E, 0}},
        {"a and A are one key", typed("aA"), "**", {0x1E, 0x1E, 0}},
        {"Space is a character", {SPACE}, "*", {0x39, 0}},
        {"Ctrl-H is a character", {CTRL_H}, "*", {0x23, 0}},
        {"punctuation, function keys and Esc are ignored",
         typed(".,!") + std::vector<KeystrokeWord>{F1, ESC, 0x4800},
         "",
         {0xFF, 0x00}},
        {"scan code 0 is ignored even as a letter",
         std::vector<KeystrokeWord>{ALT_65, ALT_0} + typed("q"),
         "*",
         {0x10, 0}},
        {"ten codes, then nothing more",
         TEN + typed("ab"),
         "**********",
         {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0}},
        {"Backspace still works when full",
         TEN + std::vector<KeystrokeWord>{BACKSPACE} + typed("z"),
         "**********\b \b*",
         {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x2C, 0}},
    };
    for (const Case& c : cases) {
        ScriptedRun run = runScripted({}, typed("c\rzld") + c.keys + typed("\rs"));
        EXPECT_EQ(run.status, 0) << c.name;
        std::string part = dialoguePart(run);
        size_t at = part.find(PASSWORD_PROMPT);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(part.substr(at + PASSWORD_PROMPT.size()), c.echo + SAVE_MENU) << c.name;
        SettingsRecord saved = savedRecord();
        EXPECT_EQ(std::vector<uint8_t>(saved.password, saved.password + c.field.size()), c.field) << c.name;
        // Behind the terminator the old bytes stay: the default password's zeros.
        for (size_t i = c.field.size(); i < PASSWORD_FIELD_SIZE; ++i) EXPECT_EQ(saved.password[i], 0) << c.name;
        writeWholeFile(target, original);
    }
}

TEST_F(ChangeTest, SaveMenuQuitLeavesTheFileByteForByte) {
    for (KeystrokeWord quit : {KeystrokeWord{0x1051}, KeystrokeWord{0x1071}, ESC}) {
        // 0x1F00 has the scan code of the S key but no character; it must not save, and the
        // keystroke after it must still find the menu waiting.
        ScriptedRun run = runScripted({}, typed("c9\rxvbsecret\r") + std::vector<KeystrokeWord>{F1, 0x1F00, quit});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        // The program ended by the quit key, not because the script ran out of keystrokes.
        EXPECT_FALSE(run.inputEnded);
        EXPECT_TRUE(dialoguePart(run).ends_with(SAVE_MENU)) << "ignored keys print nothing";
        EXPECT_EQ(readWholeFile(target), original);
    }
}

TEST_F(ChangeTest, CtrlCAtTheDelayEndsWithNothingWritten) {
    ScriptedRun run = runScripted({}, typed("c4") + std::vector<KeystrokeWord>{0x2E03});
    EXPECT_FALSE(run.inputEnded);
    // 130 is the usual status for an end by Ctrl-C: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(run.status, 130);
    EXPECT_TRUE(run.output.ends_with(DIALOGUE_START + "4" + CTRL_C_ECHO));
    EXPECT_EQ(readWholeFile(target), original);
}

TEST(DelayParse, ReadsWhatAtoiWould) {
    struct Case {
        const char* line;
        bool given;
        int minutes;
    };
    for (Case c : {Case{"", false, 0}, Case{"5", true, 5}, Case{" 5", true, 5}, Case{"-5", true, -5},
                   Case{"+0", true, 0}, Case{"x1", false, 0}, Case{"- ", false, 0}, Case{"60", true, 60}}) {
        DelayEntry entry = parseDelay(c.line);
        EXPECT_EQ(entry.given, c.given) << c.line;
        if (c.given) EXPECT_EQ(entry.minutes, c.minutes) << c.line;
    }
}

}  // namespace

namespace {

// Only the Enter key's own word ends the password; other words with
// character code 0Dh (Ctrl-M, Alt and keypad 13) or Ctrl-Enter's 0Ah are
// neither Enter nor password characters.
TEST_F(ChangeTest, OnlyTheEnterKeyEndsThePassword) {
    for (KeystrokeWord notEnter : {KeystrokeWord{0x320D}, KeystrokeWord{0x000D}, KeystrokeWord{0x1C0A}}) {
        // The c after the tested word shows that the entry is still open. Had that word ended the
        // password, c would have gone to the save menu and only two stars would be shown; had it
        // been taken as a character, there would be four.
        ScriptedRun run = runScripted({}, typed("c\rzldab") + std::vector<KeystrokeWord>{notEnter} + typed("c\rs"));
        EXPECT_EQ(run.status, 0) << std::hex << notEnter;
        EXPECT_FALSE(run.inputEnded) << std::hex << notEnter;
        EXPECT_TRUE(dialoguePart(run).ends_with(PASSWORD_PROMPT + "***" + SAVE_MENU)) << std::hex << notEnter;
        SettingsRecord saved = savedRecord();
        // Four bytes cover the codes of a, b and c and the terminator, so a code stored for the
        // tested word would show up here.
        EXPECT_EQ(std::vector<uint8_t>(saved.password, saved.password + 4), (std::vector<uint8_t>{0x1E, 0x30, 0x2E, 0}))
            << std::hex << notEnter;
        writeWholeFile(target, original);
    }
}

}  // namespace
