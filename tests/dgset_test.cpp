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

}  // namespace
