// Console output on a Linux terminal and through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/host/standard_streams.h"
#include "platform/host/terminal.h"

namespace {

using Writer = bool (*)(Stream, const char*, size_t);

// What write (writeText unless told) puts out on stream when that stream is
// a terminal (a pseudo-terminal in raw mode, so its bytes arrive unchanged)
// or a pipe.
std::string streamBytes(Stream stream, bool terminal, bool utf8Locale, const std::string& text,
                        ConsoleText kind = ConsoleText::SCREEN, Writer write = writeText) {
    int fd = stream == Stream::STANDARD_ERROR ? STDERR_FILENO : STDOUT_FILENO;
    int reading = -1;
    int writing = -1;
    if (terminal) {
        EXPECT_EQ(openpty(&reading, &writing, nullptr, nullptr, nullptr), 0);
        struct termios raw;
        tcgetattr(writing, &raw);
        cfmakeraw(&raw);
        tcsetattr(writing, TCSANOW, &raw);
    } else {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        reading = ends[0];
        writing = ends[1];
    }
    int saved = dup(fd);
    dup2(writing, fd);
    consoleStart(utf8Locale, kind);
    write(stream, text.data(), text.size());
    dup2(saved, fd);
    close(saved);
    close(writing);
    consoleStart(false, ConsoleText::SCREEN);

    std::string bytes;
    char buffer[512];
    ssize_t count;
    while ((count = read(reading, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(count));
    close(reading);
    return bytes;
}

std::string errorStreamBytes(bool terminal, bool utf8Locale, const std::string& text,
                             ConsoleText kind = ConsoleText::SCREEN) {
    return streamBytes(Stream::STANDARD_ERROR, terminal, utf8Locale, text, kind);
}

const std::string EVERY_KIND = std::string("A\n\x01\x7f\x82\xdb\a\b\r", 9) + std::string(1, '\0') + "\x1b\t";

TEST(HostConsole, Utf8TerminalShowsCp437Glyphs) {
    EXPECT_EQ(errorStreamBytes(true, true, EVERY_KIND), "A\r\n\u263A\u2302\u00E9\u2588\a\b\r \u2190\u25CB");
}

// DGSETUP's messages too end their lines as Linux text there.
TEST(HostConsole, FilesAndPipesGetTheBytes) {
    std::string expected = std::string("A\n\x01\x7f\x82\xdb\a\b\r", 9) + std::string(1, '\0') + "\x1b\t";
    EXPECT_EQ(errorStreamBytes(false, true, EVERY_KIND), expected);
    EXPECT_EQ(errorStreamBytes(false, false, EVERY_KIND), expected);
}

// A terminal that cannot show the glyphs must not take them for commands
// either: Esc, C1 codes and the rest become '?'; the console's own controls
// stay.
TEST(HostConsole, OtherTerminalsGetAStandInForEveryGlyph) {
    EXPECT_EQ(errorStreamBytes(true, false, EVERY_KIND), "A\r\n????\a\b\r???");
    std::string everyCode;
    for (int code = 0; code < 0x100; ++code) everyCode += static_cast<char>(code);
    std::string shown = errorStreamBytes(true, false, everyCode);
    ASSERT_EQ(shown.size(), 257u) << "LF goes out as CR LF";
    for (int code = 0, at = 0; code < 0x100; ++code, ++at) {
        char c = shown[static_cast<size_t>(at)];
        if (code == '\n') {
            EXPECT_EQ(shown.substr(static_cast<size_t>(at), 2), "\r\n");
            ++at;
        } else if (code == '\a' || code == '\b' || code == '\r' || (code >= 0x20 && code < 0x7F)) {
            EXPECT_EQ(static_cast<unsigned char>(c), code);
        } else {
            EXPECT_EQ(c, '?') << code;
        }
    }
}

// DGSET's text is Linux text: a script reading its lines gets no CR, on a
// pipe or on a terminal (which adds its own).
TEST(HostConsole, ScriptTextEndsItsLinesWithLf) {
    for (bool terminal : {false, true}) {
        EXPECT_EQ(errorStreamBytes(terminal, true, "delay=4\nticks=4370\n", ConsoleText::SCRIPT),
                  "delay=4\nticks=4370\n")
            << (terminal ? "a terminal" : "a pipe");
        EXPECT_EQ(errorStreamBytes(terminal, true, "\r\n", ConsoleText::SCRIPT), "\r\n") << "a CR of its own stays";
    }
}

// DGSETUP's screen into a pipe keeps the console's CR LF, a transcript of
// what a screen shows; its help, lines for a reader, ends them with LF. On
// a terminal both are the screen's.
TEST(HostConsole, HelpLinesEndWithLfWhereTheScreensKeepCrLf) {
    struct Case {
        Writer write;
        bool terminal;
        const char* shown;
    };
    const Case cases[] = {
        {writeText, false, "Q = Quit.\r\n\a"},
        {writeLines, false, "Q = Quit.\n\a"},
        {writeText, true, "Q = Quit.\r\n\a"},
        {writeLines, true, "Q = Quit.\r\n\a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamBytes(Stream::STANDARD_OUTPUT, c.terminal, true, "Q = Quit.\n\a", ConsoleText::SCREEN, c.write),
                  c.shown)
            << (c.write == writeLines ? "lines" : "screen") << (c.terminal ? " on a terminal" : " into a pipe");
}

TEST(HostConsole, LongTextGoesOutWhole) {
    std::string text;
    for (int i = 0; i < 1200; ++i) text += (i % 50 == 49) ? '\n' : static_cast<char>(0xB0 + i % 3);
    std::string shown = errorStreamBytes(false, false, text);
    EXPECT_EQ(shown.size(), text.size());
    std::string glyphs = errorStreamBytes(true, true, text);
    EXPECT_EQ(glyphs.size(), (text.size() - 24) * 3 + 48);
    EXPECT_EQ(glyphs.substr(0, 9), "\u2591\u2592\u2593");
}

// In a child: the standard descriptors in closed are closed, at most
// limit descriptors may be open, then the start fills them. The child's
// status: 0 filled as each is used (input read-only, output and errors
// write-only), 1 reported as not filled, 2 filled wrongly.
int childFillingDescriptors(std::initializer_list<int> closed, rlim_t limit) {
    pid_t child = fork();
    if (child == 0) {
        for (int fd : closed) close(fd);
        struct rlimit files = {limit, limit};
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(3);
        if (!standardDescriptorsOpen()) _exit(1);
        for (int fd : closed) {
            int flags = fcntl(fd, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) != (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY)) _exit(2);
        }
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardDescriptors, ClosedOnesAreFilledOrTheStartFails) {
    EXPECT_EQ(childFillingDescriptors({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, 64), 0) << "all three";
    EXPECT_EQ(childFillingDescriptors({STDOUT_FILENO}, 64), 0) << "output";
    EXPECT_EQ(childFillingDescriptors({STDOUT_FILENO}, 1), 1) << "no descriptor left for output";
    EXPECT_EQ(childFillingDescriptors({STDERR_FILENO}, 2), 1) << "no descriptor left for errors";
}

}  // namespace
