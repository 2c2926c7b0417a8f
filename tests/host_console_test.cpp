// Console output on a Linux terminal and through a pipe.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/host/terminal.h"

namespace {

// What writeText puts out on the error stream when that stream is a
// terminal (a pseudo-terminal in raw mode, so its bytes arrive unchanged)
// or a pipe.
std::string errorStreamBytes(bool terminal, bool utf8Locale, const std::string& text) {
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
    // The real error stream is kept in a second descriptor so that it can be put back at 2
    // afterwards. Without it, later messages of the test run would go into a pipe or terminal
    // nobody reads.
    int savedError = dup(STDERR_FILENO);
    dup2(writing, STDERR_FILENO);
    // Started only now that descriptor 2 is the pipe or pseudo-terminal under test, and again with
    // false once the real stream is back.
    consoleStart(utf8Locale);
    writeText(Stream::ERROR, text.data(), text.size());
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    // With descriptor 2 restored, this is the last open writing end. Closing it lets the loop
    // below finish: read gives 0 on the pipe and an error on the pseudo-terminal, and both fail
    // the test for more than 0.
    close(writing);
    consoleStart(false);

    std::string bytes;
    char buffer[512];
    ssize_t count;
    while ((count = read(reading, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(count));
    close(reading);
    return bytes;
}

// The zero byte is appended by itself because a plain literal would end there; the 9 counts the
// bytes before it.
const std::string EVERY_KIND = std::string("A\n\x01\x7f\x82\xdb\a\b\r", 9) + std::string(1, '\0') + "\x1b\t";

TEST(HostConsole, Utf8TerminalShowsCp437Glyphs) {
    EXPECT_EQ(errorStreamBytes(true, true, EVERY_KIND),
              "A\r\n\u263A\u2302\u00E9\u2588\a\b\r \u2190\u25CB");
}

TEST(HostConsole, OtherTerminalsFilesAndPipesGetTheBytes) {
    std::string expected = std::string("A\r\n\x01\x7f\x82\xdb\a\b\r", 10) + std::string(1, '\0') + "\x1b\t";
    EXPECT_EQ(errorStreamBytes(false, true, EVERY_KIND), expected);
    EXPECT_EQ(errorStreamBytes(true, false, EVERY_KIND), expected);
}

TEST(HostConsole, LongTextGoesOutWhole) {
    std::string text;
    // A newline stands at every 50th place, so 1200 characters hold 24 newlines and 1176 shade
    // characters.
    for (int i = 0; i < 1200; ++i) text += (i % 50 == 49) ? '\n' : static_cast<char>(0xB0 + i % 3);
    std::string shown = errorStreamBytes(false, false, text);
    EXPECT_EQ(shown.size(), text.size() + 24);
    std::string glyphs = errorStreamBytes(true, true, text);
    // Each shade takes three bytes in UTF-8 and each newline becomes CR LF: 1176 * 3 + 48 = 3576.
    EXPECT_EQ(glyphs.size(), (text.size() - 24) * 3 + 48);
    EXPECT_EQ(glyphs.substr(0, 9), "\u2591\u2592\u2593");
}

}  // namespace
