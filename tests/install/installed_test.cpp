// The installed dgsetup, not the one in the build folder, in a pseudo-terminal
// against a copy of the bundled sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "pty_session.h"
#include "sample_maker.h"

namespace {

// Runs the installed program as a user would, against a sample file in a fresh folder that is
// removed after each test. SetUp copies the sample to the target and keeps its bytes for
// comparison, start launches a session in that folder, and expectScreen waits for a given text
// before the test sends the next key. Once the program has ended, the target is read back to see
// what was written.
struct InstalledDgsetup : ::testing::Test {
    std::string directory = makeTempDirectory();
    std::string target = directory + "/DIMGUARD.COM";
    std::vector<uint8_t> sample;

    void SetUp() override {
        ASSERT_FALSE(directory.empty());
        // A fatal failure in SetUp keeps the test body from running, so a missing program is
        // reported here and not as a screen that never came.
        ASSERT_TRUE(std::filesystem::is_regular_file(programPath())) << programPath() << " is not installed";
        sample = readWholeFile(DGSETUP_SAMPLE);
        ASSERT_FALSE(sample.empty()) << DGSETUP_SAMPLE;
        ASSERT_TRUE(writeWholeFile(target, sample));
    }
    void TearDown() override { removeTree(directory); }

    void start(PtySession& session, std::vector<std::string> arguments = {}) {
        SessionOptions options;
        options.arguments = std::move(arguments);
        options.directory = directory;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(session.start(options)) << session.failure();
    }

    void expectScreen(PtySession& session, const std::string& text) {
        ASSERT_TRUE(session.readUntil(text)) << "shown so far:\n" << visible(session.transcript());
    }
};

TEST_F(InstalledDgsetup, ChangesAndSavesTheSampleThenShowsTheNewSettings) {
    {
        // The inner block destroys this session before the file is examined and the second one
        // starts.
        PtySession session;
        start(session);
        expectScreen(session, DEFAULT_SCREEN);
        session.send("c");
        expectScreen(session, delayPrompt(4));
        session.send("7\r");
        expectScreen(session, hotkeyPrompt(0));
        session.send("x");
        expectScreen(session, hotkeyPrompt(1));
        session.send("v");
        expectScreen(session, hotkeyPrompt(2));
        session.send("b");
        expectScreen(session, PASSWORD_PROMPT);
        session.send("ab\r");
        expectScreen(session, saveMenu("DIMGUARD.COM"));
        session.send("s");
        // The end is awaited before the target is read, so the save is complete by then.
        EXPECT_EQ(session.waitForEnd(), exitedWith(0));
    }

    // Only one record's worth of bytes may differ.
    std::vector<uint8_t> saved = readWholeFile(target);
    ASSERT_EQ(saved.size(), sample.size());
    // If no byte differs, first stays at the file's size, which the ASSERT_LT below reports.
    size_t first = saved.size(), last = 0;
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i] != sample[i]) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, saved.size()) << "nothing was written";
    // Differences at both ends of a record lie RECORD_SIZE - 1 apart, so a greater distance means
    // that something outside one record changed.
    EXPECT_LT(last - first, RECORD_SIZE);

    PtySession again;
    // The name is given in small letters although the file was created in capitals.
    start(again, {"dimguard.com"});
    expectScreen(again, settingsScreen(7, 'X', 'V', 'B'));
    again.send("q");
    EXPECT_EQ(again.waitForEnd(), exitedWith(0));
    // Looking at the settings and quitting must not write: the file still holds what the first
    // session saved.
    EXPECT_EQ(readWholeFile(target), saved);
}

TEST_F(InstalledDgsetup, LongHelpShowsTheUsage) {
    PtySession session;
    start(session, {"--help"});
    EXPECT_EQ(session.waitForEnd(), exitedWith(1));
    EXPECT_EQ(visible(session.transcript()), visible(USAGE));
    EXPECT_EQ(readWholeFile(target), sample);
}

}  // namespace
