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

// Every test gets its own folder and makes it the working folder, so a bare name such as "t.com"
// means the file written through dir.file. The members are set before SetUp runs, so previous
// holds the folder the test started in.
struct DgsetTest : ::testing::Test {
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::vector<uint8_t> original = makeSample(defaultRecord(), SampleLayout{});
    void SetUp() override {
        std::filesystem::current_path(dir.path);
        // A value left in the environment would give the /R case a memory image to look in.
        unsetVariable("DGSETUP_MEMORY");
    }
    void TearDown() override {
        // The test leaves the folder here because dir is destroyed after TearDown, and Windows
        // does not remove a folder that is still the working one.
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
    // The same failing call gives a different message by what was asked: CLOSE says "close" after
    // a listing, but "write" once delay=5 makes the run a save.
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
        // Written anew for each case, since a save that fails late, at SYNC or CLOSE, may already
        // have changed the bytes.
        writeWholeFile(dir.file("t.com"), original);
        failNextFileCall(c.call);
        ScriptedRun run = runScriptedProgram(runDgset, c.arguments, {});
        EXPECT_EQ(run.status, 255) << c.errors;
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output, "") << c.errors;
        // A fault the run never reached must not carry over into the next case.
        clearFileFaults();
    }
}

// A setting where the file's name belongs, a password perhaps: never shown.
// A file whose name holds "=" is still a file.
TEST_F(DgsetTest, ASettingInTheFilesPlaceIsNeverShown) {
    const std::vector<std::vector<std::string>> lines = {
        {"password=SECRET7"}, {"pasword=X", "delay=5"}, {"/R", "password=AB12", "delay=3"}, {"PASSWORD="},
    };
    for (const std::vector<std::string>& line : lines) {
        ScriptedRun run = runScriptedProgram(runDgset, line, {});
        EXPECT_EQ(run.status, 1) << line[0];
        // The whole error text is compared with a fixed one, so an echoed name or value would fail
        // here.
        EXPECT_EQ(run.errors, NO_FILE_NAMED) << line[0];
        EXPECT_EQ(run.output, "");
    }
    writeWholeFile(dir.file("a=b.com"), original);
    ScriptedRun run = runScriptedProgram(runDgset, {"a=b.com", "delay=5"}, {});
    EXPECT_EQ(run.status, 0) << run.errors;
    // Status 0 alone would not show that the save reached this file.
    EXPECT_NE(readWholeFile(dir.file("a=b.com")), original);
}

// A listing cut short, anywhere, as a full disk cuts it: never success.
TEST_F(DgsetTest, AListingThatCannotBeWrittenWholeEndsWith255) {
    writeWholeFile(dir.file("t.com"), original);
    ScriptedRun whole = runScriptedProgram(runDgset, {"t.com"}, {});
    ASSERT_EQ(whole.status, 0);
    // The limits follow from the full run's length: a listing of 200 bytes is tried with room for
    // 0, 1, 100 and 199.
    for (size_t room : {size_t{0}, size_t{1}, whole.output.size() / 2, whole.output.size() - 1}) {
        limitOutput(room);
        ScriptedRun run = runScriptedProgram(runDgset, {"t.com"}, {});
        EXPECT_EQ(run.status, 255) << room << " bytes of room";
        EXPECT_EQ(run.errors, LISTING_NOT_WRITTEN) << room;
    }
    // The exact length must pass where one byte less failed, which pins the boundary.
    limitOutput(whole.output.size());
    EXPECT_EQ(runScriptedProgram(runDgset, {"t.com"}, {}).status, 0) << "just room enough";
    EXPECT_EQ(readWholeFile(dir.file("t.com")), original);
}

}  // namespace
