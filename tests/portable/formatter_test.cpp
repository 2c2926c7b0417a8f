// The console formatter: a text longer than its piece goes out whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/console_text.h"
#include "expected_texts.h"
#include "scripted_console.h"

namespace {

// argv[1] and argv[2] in DGSET's open error, with a number after them: the
// piece fills in a %s, in the literal or in a number, as the lengths fall.
int reportLongMessage(int, const char* const* argv) {
    reportError("Error! Can not find or error opening %s!%s %d\n\a", argv[1], argv[2], 12345);
    return printOut("%s=%04X\n", argv[1], 0xBEEFu) ? 0 : 1;
}

TEST(Formatter, ATextLongerThanOnePieceGoesOutWhole) {
    constexpr size_t PIECE = 192;
    const std::string reason = " The file is read-only: its settings can be shown, not changed.";
    const size_t before = sizeof "Error! Can not find or error opening " - 1;
    // The name ends just before, at and after the piece's end, and further
    // pieces on; the reason or the number crosses it.
    const size_t lengths[] = {PIECE - before - 1,  PIECE - before, PIECE - before + 1,     PIECE - before - 10,
                              PIECE - before - 66, 2 * PIECE,      2 * PIECE - before - 2, 1000};
    for (size_t length : lengths) {
        std::string name(length, 'n');
        for (size_t i = 0; i < length; i += 7) name[i] = static_cast<char>('a' + i % 26);
        ScriptedRun run = runScriptedProgram(reportLongMessage, {name, reason}, {});
        EXPECT_EQ(run.errors, crlf("Error! Can not find or error opening " + name + "!" + reason + " 12345\n\a"))
            << length;
        EXPECT_EQ(run.output, crlf(name + "=BEEF\n")) << length;
        EXPECT_EQ(run.status, 0) << length << ": every piece went out";
    }
}

// A piece that does not go out is not success, whichever it is.
TEST(Formatter, ALongTextCutShortAnywhereIsNotWritten) {
    const std::string name(500, 'n');
    const size_t whole = crlf(name + "=BEEF\n").size();
    for (size_t room : {size_t{0}, size_t{100}, size_t{191}, size_t{192}, size_t{193}, size_t{400}, whole - 1}) {
        limitOutput(room);
        EXPECT_EQ(runScriptedProgram(reportLongMessage, {name, ""}, {}).status, 1) << room << " bytes of room";
    }
    limitOutput(whole);
    EXPECT_EQ(runScriptedProgram(reportLongMessage, {name, ""}, {}).status, 0) << "just room enough";
}

}  // namespace
