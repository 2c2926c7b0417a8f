// DGSET in-process: the file failures that only a failing system shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/dgset_flow.h"
#include "platform/file_faults.h"
#include "expected_texts.h"
#include "sample_maker.h"
#include "scripted_console.h"
#include "temp_dir.h"

namespace {

struct DgsetTest : ::testing::Test {
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::vector<uint8_t> original = makeSample(defaultRecord(), SampleLayout{});
    void SetUp() override {
        std::filesystem::current_path(dir.path);
        unsetenv("DGSETUP_MEMORY");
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
        {FileCall::OPEN, {"t.com"}, "Error! Can not find or error opening T.COM!\n\a"},
        {FileCall::SEEK, {"t.com"}, "Error! Can not read T.COM!\n\a"},
        {FileCall::READ_BLOCK, {"t.com", "delay=5"}, "Error! Can not read T.COM!\n\a"},
        {FileCall::READ_AT, {"t.com", "delay=5"}, "Error! Can not read T.COM!\n\a"},
        {FileCall::CLOSE, {"t.com"}, "Error! Can not close T.COM!\n\a"},
        {FileCall::WRITE_AT, {"t.com", "delay=5"}, "Error! Can not write T.COM!\n\a"},
        {FileCall::SYNC, {"t.com", "delay=5"}, "Error! Can not write T.COM!\n\a"},
        {FileCall::CLOSE, {"t.com", "delay=5"}, "Error! Can not write T.COM!\n\a"},
        {FileCall::WRITE_AT, {"/R", "t.com", "delay=5"}, "Error! Can not write T.COM!\n\a"},
    };
    for (const Case& c : cases) {
        writeWholeFile(dir.file("t.com"), original);
        failNextFileCall(c.call);
        ScriptedRun run = runScriptedProgram(runDgset, c.arguments, {});
        EXPECT_EQ(run.status, 255) << c.errors;
        EXPECT_EQ(run.errors, crlf(c.errors));
        EXPECT_EQ(run.output, "") << c.errors;
        clearFileFaults();
    }
}

}  // namespace
