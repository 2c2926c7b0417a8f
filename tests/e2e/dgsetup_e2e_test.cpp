// The real dgsetup in a pseudo-terminal: what the user sees, how it ends,
// what becomes of the target file and of the terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "expected_texts.h"
#include "pty_session.h"
#include "sample_maker.h"
#include "storage/target_file.h"

namespace {

// xterm's bytes for keys.
const std::string ESC = "\x1b", F1 = "\x1bOP", UP = "\x1b[A", BACKSPACE = "\x7f", CTRL_C = "\x03", ENTER = "\r";

// File offset at which makeSample puts the record under a default SampleLayout. savedRecord and
// expectOnlyRecordChanged both count on it, so a sample laid out otherwise, such as the one with
// recordOffset 300 further down, cannot be checked with them.
constexpr int32_t RECORD_OFFSET = 177;

// Compares field by field, since a memcmp of the whole structure would also compare padding. The
// line speeds are left out: a change of speed alone does not count as a difference.
bool sameSettings(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// googletest builds a new fixture for each test, so every test has its own directory, target and
// unused session. A test that needs several runs declares further PtySession objects and leaves
// the member alone. The order of the members matters: target is built from directory, which must
// be initialised before it.
struct DgsetupEndToEnd : ::testing::Test {
    std::string directory = makeTempDirectory();
    std::string target = directory + "/DIMGUARD.COM";
    // The bytes writeTarget last put into the target. Tests compare the file with them after a
    // run, so a test that writes the target by other means must keep its own copy.
    std::vector<uint8_t> original;
    PtySession session;

    void SetUp() override {
        // With an empty directory the target would be /DIMGUARD.COM in the root of the file
        // system. A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(directory.empty());
        writeTarget(defaultRecord());
    }
    void TearDown() override { removeTree(directory); }

    // Replaces both the file and `original`. A test that wants other settings calls it again
    // before it starts the program; calling it after a run would throw away what the run saved.
    void writeTarget(const SettingsRecord& record) {
        original = makeSample(record, SampleLayout{});
        ASSERT_TRUE(writeWholeFile(target, original));
    }

    // The options come by value, so the directory is set in a copy and a caller may use its own
    // options again.
    void start(SessionOptions options = {}) {
        options.directory = directory;
        ASSERT_TRUE(session.start(options)) << session.failure();
    }

    // Another run in the test's directory, up to the screen given.
    ::testing::AssertionResult startRun(PtySession& run, SessionOptions options, const std::string& screen = "") {
        // Returning an AssertionResult lets the caller's ASSERT_TRUE stop the test body itself. An
        // ASSERT in here would leave just this helper.
        options.directory = directory;
        if (!run.start(options)) return ::testing::AssertionFailure() << run.failure();
        // An empty screen means do not wait. Runs that end at once or show nothing are started
        // that way.
        if (!screen.empty() && !run.readUntil(screen)) {
            return ::testing::AssertionFailure() << "shown so far:\n" << visible(run.transcript());
        }
        return ::testing::AssertionSuccess();
    }

    // Waits until the output holds the text. Sending a key after its prompt has been seen ties the
    // key to that prompt, so a failure shows at the step where the dialogue went wrong.
    void expectScreen(const std::string& text) {
        ASSERT_TRUE(session.readUntil(text)) << "shown so far:\n" << visible(session.transcript());
    }

    std::vector<uint8_t> targetBytes() const { return readWholeFile(target); }

    SettingsRecord savedRecord() const {
        std::vector<uint8_t> bytes = targetBytes();
        SettingsRecord record{};
        // ASSERT needs a function that returns void, so the size is checked twice: once to report
        // it, once to return before the indexing below. A file that is too short gives a record of
        // zeros.
        EXPECT_GE(bytes.size(), RECORD_OFFSET + RECORD_SIZE);
        if (bytes.size() < RECORD_OFFSET + RECORD_SIZE) return record;
        // The file holds the record scrambled, unlike the resident copy in a memory image, which
        // is plain. The last argument depends on where the record lies in the file, so it must
        // follow RECORD_OFFSET. The work is done in a copy of the bytes; the file stays as it is.
        scrambleBytes(&bytes[RECORD_OFFSET], RECORD_SIZE, RECORD_OFFSET - RESIDENT_DISPLACEMENT);
        memcpy(&record, &bytes[RECORD_OFFSET], RECORD_SIZE);
        return record;
    }

    // Bytes outside the record are never touched.
    void expectOnlyRecordChanged() const {
        std::vector<uint8_t> now = targetBytes();
        // Must be fatal: the loop indexes `original` by the size of the new file. It also catches
        // a save that lengthens or shortens the file.
        ASSERT_EQ(now.size(), original.size());
        for (size_t i = 0; i < now.size(); ++i) {
            // The range is half open: byte 177 belongs to the record, byte 177 + RECORD_SIZE no
            // longer does.
            bool inRecord = i >= RECORD_OFFSET && i < RECORD_OFFSET + RECORD_SIZE;
            if (!inRecord) {
                EXPECT_EQ(now[i], original[i]) << "byte " << i;
            }
        }
    }

    // Says something only once waitForEnd has returned, as a running program still holds its raw
    // mode.
    void expectTerminalPutBack() const {
        EXPECT_TRUE(sameSettings(session.terminalSettings(), session.settingsBefore()));
    }

    void expectTranscript(const std::string& expected) const {
        // The whole transcript is compared, so an echoed key or a stray message fails too. Both
        // sides go through visible() so that control characters can be read in a failure.
        EXPECT_EQ(visible(session.transcript()), visible(expected));
    }
};

TEST_F(DgsetupEndToEnd, SettingsScreenThenQuitLeavesFileAndTerminalAsTheyWere) {
    start();
    expectScreen(DEFAULT_SCREEN);
    // Taken as soon as the screen is there, so raw mode must be in force before the screen is
    // complete. Otherwise a quick user's first key would be echoed or held back until Enter.
    struct termios raw = session.terminalSettings();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << "keys are read raw, Ctrl-C included";
    session.send("q");
    EXPECT_EQ(session.waitForEnd(), exitedWith(0));
    expectTranscript(DEFAULT_SCREEN);
    EXPECT_EQ(targetBytes(), original);
    expectTerminalPutBack();
}

// Esc is also the first byte of F1 and the arrow keys. The program has to settle that nothing
// follows before it may quit.
TEST_F(DgsetupEndToEnd, EscAloneQuits) {
    start();
    expectScreen(DEFAULT_SCREEN);
    session.send(ESC);
    EXPECT_EQ(session.waitForEnd(), exitedWith(0));
    expectTranscript(DEFAULT_SCREEN);
    EXPECT_EQ(targetBytes(), original);
    expectTerminalPutBack();
}

TEST_F(DgsetupEndToEnd, KeysThatAreNoChoiceAreIgnoredCtrlCAmongThem) {
    start();
    expectScreen(DEFAULT_SCREEN);
    // With ISIG off, Ctrl-C arrives as byte 3 and not as a signal. "\x1bq" is how a terminal sends
    // Alt-q: sent in one piece, it is one key and neither Esc nor q. The capital Q afterwards
    // shows that case does not matter for the choice.
    for (const std::string& key : {CTRL_C, F1, std::string(" "), std::string("\x11"), std::string("\x1bq"), UP,
                                   std::string("\x1b[1;5D"), std::string("x")}) {
        session.send(key);
    }
    session.send("Q");
    EXPECT_EQ(session.waitForEnd(), exitedWith(0));
    expectTranscript(DEFAULT_SCREEN);
    EXPECT_EQ(targetBytes(), original);
}

TEST_F(DgsetupEndToEnd, RestoreWritesTheDefaultsIntoTheRecordOnly) {
    SettingsRecord custom = defaultRecord();
    // The delay is stored in timer ticks, 1092 to the minute (18.2 a second times 60), so 10
    // minutes are 10920. The record holds the number twice, and both must be set alike.
    custom.delayTicks = custom.delayTicksCopy = 10 * 1092;
    custom.auxWord = 7;
    // A hotkey is a BIOS keystroke word: scan code in the high byte, character in the low one.
    // 0x2D78 is the X key with 'x' (0x78). The screen shows the letter as a capital, hence the 'X'
    // expected below.
    custom.blankLockKey = 0x2D78;
    custom.lockKey = 0x2F76;
    custom.toggleKey = 0x3062;
    // The password is kept as scan codes, not characters, and ends with a zero: 0x1E is the A key,
    // 0x30 the B key.
    custom.password[0] = 0x1E;
    custom.password[1] = 0x30;
    custom.password[2] = 0;
    writeTarget(custom);
    SessionOptions options;
    // Given in small letters though the file's name is in capitals: the program turns the name
    // into capitals, as DOS would.
    options.arguments = {"dimguard.com"};
    start(options);
    expectScreen(settingsScreen(10, 'X', 'V', 'B'));
    session.send("r");
    EXPECT_EQ(session.waitForEnd(), exitedWith(0));
    expectTranscript(settingsScreen(10, 'X', 'V', 'B'));
    // Two checks with different aims: this one compares with the custom file and shows that the
    // surroundings stayed, the next one shows that the result equals a sample freshly made with
    // the defaults, scrambling included.
    expectOnlyRecordChanged();
    EXPECT_EQ(targetBytes(), makeSample(defaultRecord(), SampleLayout{}));
    expectTerminalPutBack();
}

TEST_F(DgsetupEndToEnd, HelpRequestShowsUsage) {
    // The question mark counts bare or behind a slash or a dash, with more text after it and with
    // further arguments. Each form needs its own session, as the transcript of a session belongs
    // to one run.
    for (std::vector<std::string> arguments : {std::vector<std::string>{"?"}, {"/?"}, {"-?x", "other"}}) {
        PtySession help;
        SessionOptions options;
        options.arguments = arguments;
        options.directory = directory;
        ASSERT_TRUE(help.start(options)) << help.failure();
        EXPECT_EQ(help.waitForEnd(), exitedWith(1)) << arguments[0];
        // The usage text is the whole output, so the settings screen must not have been shown
        // before it.
        EXPECT_EQ(visible(help.transcript()), visible(USAGE)) << arguments[0];
        EXPECT_TRUE(sameSettings(help.terminalSettings(), help.settingsBefore()));
    }
    EXPECT_EQ(targetBytes(), original);
}

TEST_F(DgsetupEndToEnd, TargetThatCannotBeOpened) {
    SessionOptions options;
    options.arguments = {"nosuch.com"};
    options.errorsToPipe = true;
    start(options);
    EXPECT_EQ(session.waitForEnd(), exitedWith(255));
    // A message into a pipe ends its line as Linux text, its bell kept; the
    // name as typed.
    EXPECT_EQ(visible(session.errors()), visible(lfLines(openError("nosuch.com"))));
    expectTranscript("");
    expectTerminalPutBack();
}

TEST_F(DgsetupEndToEnd, EmptyPipedInputEndsWithAMessage) {
    SessionOptions options;
    options.inputFromPipe = true;
    options.errorsToPipe = true;
    start(options);
    session.closeInput();
    ProgramEnd end = session.waitForEnd();
    EXPECT_EQ(end, exitedWith(STATUS_INPUT_ENDED));
    EXPECT_NE(end, exitedWith(0));
    EXPECT_NE(end, exitedWith(1));
    expectTranscript(DEFAULT_SCREEN);
    EXPECT_EQ(visible(session.errors()), visible(lfLines(INPUT_ENDED)));
    EXPECT_EQ(targetBytes(), original);
}

TEST_F(DgsetupEndToEnd, PipedKeysWorkLikeTyping) {
    struct Case {
        std::string input;
        ProgramEnd end;
        std::string errors;
    };
    const Case cases[] = {
        {"q", exitedWith(0), ""},
        {ESC, exitedWith(0), ""},  // a lone Esc at the end of the input
        {"zz", exitedWith(STATUS_INPUT_ENDED), INPUT_ENDED},
    };
    for (const Case& c : cases) {
        PtySession piped;
        SessionOptions options;
        options.directory = directory;
        options.inputFromPipe = true;
        options.errorsToPipe = true;
        ASSERT_TRUE(piped.start(options)) << piped.failure();
        piped.send(c.input);
        piped.closeInput();
        EXPECT_EQ(piped.waitForEnd(), c.end) << visible(c.input);
        EXPECT_EQ(visible(piped.transcript()), visible(DEFAULT_SCREEN)) << visible(c.input);
        EXPECT_EQ(visible(piped.errors()), visible(lfLines(c.errors))) << visible(c.input);
    }
    EXPECT_EQ(targetBytes(), original);
}

// Text piped in ends its lines with line feeds; they act as Enter.
TEST_F(DgsetupEndToEnd, ScriptedChangeDialogueThroughAPipe) {
    SessionOptions options;
    options.inputFromPipe = true;
    start(options);
    // One write holds the whole dialogue: c opens it, "5\n" is the delay, x, v and b are the three
    // hotkeys and need no Enter, "ab1\n" is the password, s saves. No byte may be lost between one
    // prompt and the next.
    session.send("c5\nxvbab1\ns");
    session.closeInput();
    EXPECT_EQ(session.waitForEnd(), exitedWith(0)) << visible(session.transcript());
    SettingsRecord saved = savedRecord();
    EXPECT_EQ(saved.delayTicks, 5 * 1092);
    EXPECT_EQ(saved.delayTicksCopy, 5 * 1092);
    EXPECT_EQ(saved.blankLockKey, 0x2D78);
    EXPECT_EQ(saved.lockKey, 0x2F76);
    EXPECT_EQ(saved.toggleKey, 0x3062);
    // Scan codes of a, b and 1, then the closing zero.
    EXPECT_EQ(std::vector<uint8_t>(saved.password, saved.password + 4), (std::vector<uint8_t>{0x1E, 0x30, 0x02, 0}));
    expectOnlyRecordChanged();
}

// Keys from a pipe: a byte is a key, whatever the locale; escape sequences
// and UTF-8 belong to a terminal. CR LF is one Enter, as in a text file.
TEST_F(DgsetupEndToEnd, PipedBytesAreKeysOneByOne) {
    struct Case {
        std::string keys;
        int minutes;
        KeystrokeWord blank;
        KeystrokeWord lock;
    };
    const Case cases[] = {
        {"c\x1b"
         "7\rxvb\rs",
         7, 0x2D78, 0x2F76},                     // Esc drops the delay's line: no Alt-7
        {"c\r\xe4xv\rs", 4, 0x00E4, 0x2D78},     // a CP437 byte, not a broken UTF-8 character
        {"c\r\xc3\xa4v\rs", 4, 0x00C3, 0x00A4},  // UTF-8's two bytes, two keys
        {"c\r\x9bxvb\rs", 4, 0x009B, 0x2D78},    // no 8-bit CSI
        {"c7\r\nxvb\r\ns", 7, 0x2D78, 0x2F76},   // CR LF, one Enter
    };
    for (const Case& c : cases) {
        writeTarget(defaultRecord());
        PtySession piped;
        SessionOptions options;
        options.lang = "C.UTF-8";
        options.inputFromPipe = true;
        options.errorsToPipe = true;
        ASSERT_TRUE(startRun(piped, options));
        piped.send(c.keys);
        piped.closeInput();
        EXPECT_EQ(piped.waitForEnd(), exitedWith(0)) << visible(c.keys) << visible(piped.errors());
        SettingsRecord saved = savedRecord();
        EXPECT_EQ(saved.delayTicks, c.minutes * 1092) << visible(c.keys);
        EXPECT_EQ(saved.blankLockKey, c.blank) << visible(c.keys);
        EXPECT_EQ(saved.lockKey, c.lock) << visible(c.keys);
    }
}

TEST_F(DgsetupEndToEnd, ChangeDialogueAtTheTerminal) {
    start();
    expectScreen(DEFAULT_SCREEN);
    session.send("c");
    expectScreen(delayPrompt(4));
    for (const std::string& key : {std::string("5"), BACKSPACE, std::string("7"), ENTER}) session.send(key);
    expectScreen(hotkeyPrompt(0));
    session.send("x");
    expectScreen(hotkeyPrompt(1));
    session.send("v");
    expectScreen(hotkeyPrompt(2));
    session.send("B");
    expectScreen(PASSWORD_PROMPT);
    for (const std::string& key : {std::string("a"), BACKSPACE, std::string("b"), std::string("1"), ENTER}) {
        session.send(key);
    }
    expectScreen(saveMenu("DIMGUARD.COM"));
    session.send("s");
    EXPECT_EQ(session.waitForEnd(), exitedWith(0));
    expectTranscript(DEFAULT_SCREEN + CHANGE_INTRO + delayPrompt(4) + "5\b \b7\r" + delayInForce(7) + hotkeyPrompt(0) +
                     hotkeyConfirmation(0, "X") + hotkeyPrompt(1) + hotkeyConfirmation(1, "V") + hotkeyPrompt(2) +
                     hotkeyConfirmation(2, "B") + PASSWORD_PROMPT + "*\b \b**" + saveMenu("DIMGUARD.COM"));
    SettingsRecord saved = savedRecord();
    EXPECT_EQ(saved.delayTicks, 7 * 1092);
    EXPECT_EQ(saved.delayTicksCopy, 7 * 1092);
    EXPECT_EQ(saved.blankLockKey, 0x2D78);
    EXPECT_EQ(saved.lockKey, 0x2F76);
    EXPECT_EQ(saved.toggleKey, 0x3042);
    EXPECT_EQ(std::vector<uint8_t>(saved.password, saved.password + 3), (std::vector<uint8_t>{0x30, 0x02, 0}));
    expectOnlyRecordChanged();
    expectTerminalPutBack();
}

// Backspace is the terminal's erase character; the other of DEL and ^H is Ctrl-H,
// which the line takes as a character.
TEST_F(DgsetupEndToEnd, BackspaceFollowsTheTerminalsEraseCharacter) {
    struct Case {
        int erase;
        std::string backspace;
        std::string ctrlH;
    };
    // The two cases swap the roles of 0x7F and 0x08. A program with a fixed Backspace code would
    // fail one of them.
    for (const Case& c : {Case{0x7F, "\x7f", "\x08"}, Case{0x08, "\x08", "\x7f"}}) {
        PtySession typing;
        SessionOptions options;
        options.directory = directory;
        options.eraseCharacter = c.erase;
        ASSERT_TRUE(typing.start(options)) << typing.failure();
        ASSERT_TRUE(typing.readUntil(DEFAULT_SCREEN)) << visible(typing.transcript());
        typing.send("c");
        ASSERT_TRUE(typing.readUntil(delayPrompt(4)));
        for (const std::string& key : {std::string("5"), c.backspace, c.ctrlH, c.backspace, std::string("7"), ENTER}) {
            typing.send(key);
        }
        ASSERT_TRUE(typing.readUntil(hotkeyPrompt(0))) << visible(typing.transcript());
        // The keys 5, Backspace, Ctrl-H, Backspace, 7, Enter. The Ctrl-H character takes two
        // columns as ^H, so erasing it needs "\b \b" twice; one would leave the caret on the
        // screen. The line then holds just 7.
        EXPECT_NE(typing.transcript().find(delayPrompt(4) + "5\b \b^H\b \b\b \b7\r" + delayInForce(7)),
                  std::string::npos)
            << c.erase << visible(typing.transcript());
        // No prompt is awaited between these three hotkeys: they are taken from what was typed
        // ahead.
        typing.send("zld");
        ASSERT_TRUE(typing.readUntil(PASSWORD_PROMPT));
        typing.send(ENTER);
        ASSERT_TRUE(typing.readUntil(saveMenu("DIMGUARD.COM")));
        // Esc at the save menu leaves without saving, which the check of the target after the loop
        // relies on.
        typing.send(ESC);
        EXPECT_EQ(typing.waitForEnd(), exitedWith(0));
        EXPECT_TRUE(sameSettings(typing.terminalSettings(), typing.settingsBefore()));
    }
    EXPECT_EQ(targetBytes(), original);
}

TEST_F(DgsetupEndToEnd, CtrlCAtTheDelayPromptEndsTheProgram) {
    start();
    expectScreen(DEFAULT_SCREEN);
    session.send("c");
    expectScreen(delayPrompt(4));
    session.send(CTRL_C);
    // Ctrl-C is a mere ignored key in the settings menu, but at a prompt it ends the program. As
    // it comes as a byte and not as a signal, the end is an exit status and not killedBy(SIGINT).
    EXPECT_EQ(session.waitForEnd(), exitedWith(STATUS_INTERRUPTED));
    expectTranscript(DEFAULT_SCREEN + CHANGE_INTRO + delayPrompt(4) + CTRL_C_ECHO);
    EXPECT_EQ(targetBytes(), original);
    expectTerminalPutBack();
}

// The shown letter is the key's character code: on a UTF-8 terminal a CP437
// code shows as its glyph, code 0 as a blank; any other terminal shows '?'
// for every glyph, so that an Esc cannot start a command there.
TEST_F(DgsetupEndToEnd, HotkeyLettersShowAsCp437) {
    struct Case {
        const char* lang;
        std::string accentedKey;  // how the terminal sends e acute
        std::string shownAccent;
        std::string shownZero;
        std::string shownEsc;
    };
    // E acute is 0x82 in CP437. The UTF-8 terminal sends two bytes for it, which must become that
    // one code and turn back into the same glyph. Esc is code 0x1B, whose CP437 glyph is the left
    // arrow U+2190.
    const Case cases[] = {
        {"C.UTF-8", "\xc3\xa9", "\xc3\xa9", " ", "\u2190"},
        {"C", "\x82", "?", "?", "?"},
    };
    for (const Case& c : cases) {
        PtySession utf8;
        SessionOptions options;
        options.directory = directory;
        options.lang = c.lang;
        ASSERT_TRUE(utf8.start(options)) << utf8.failure();
        ASSERT_TRUE(utf8.readUntil(DEFAULT_SCREEN)) << visible(utf8.transcript());
        utf8.send("c");
        ASSERT_TRUE(utf8.readUntil(delayPrompt(4)));
        utf8.send(ENTER);
        ASSERT_TRUE(utf8.readUntil(hotkeyPrompt(0)));
        utf8.send(c.accentedKey);
        ASSERT_TRUE(utf8.readUntil(hotkeyPrompt(1))) << visible(utf8.transcript());
        // F1 has character code 0. Here it is taken as a hotkey, although the menu ignores it; the
        // same goes for the Esc below, which does not quit at a hotkey prompt.
        utf8.send(F1);
        ASSERT_TRUE(utf8.readUntil(hotkeyPrompt(2))) << visible(utf8.transcript());
        utf8.send(ESC);
        ASSERT_TRUE(utf8.readUntil(PASSWORD_PROMPT)) << visible(utf8.transcript());
        utf8.send(ENTER);
        ASSERT_TRUE(utf8.readUntil(saveMenu("DIMGUARD.COM")));
        utf8.send("q");
        EXPECT_EQ(utf8.waitForEnd(), exitedWith(0));
        const std::string& shown = utf8.transcript();
        EXPECT_NE(shown.find(hotkeyConfirmation(0, c.shownAccent)), std::string::npos) << c.lang << visible(shown);
        EXPECT_NE(shown.find(hotkeyConfirmation(1, c.shownZero)), std::string::npos) << c.lang << visible(shown);
        EXPECT_NE(shown.find(hotkeyConfirmation(2, c.shownEsc)), std::string::npos) << c.lang << visible(shown);
        // None of the raw codes 0x1B, 0x82 and 0 may reach the terminal in either locale. The zero
        // is added as a separate string because a C string would end at it.
        EXPECT_EQ(shown.find_first_of(std::string("\x1b\x82", 2) + std::string(1, '\0')), std::string::npos)
            << c.lang << visible(shown);
        EXPECT_TRUE(sameSettings(utf8.terminalSettings(), utf8.settingsBefore())) << c.lang;
    }
    EXPECT_EQ(targetBytes(), original);
}

// Every signal that ends the program, faults among them: it dies of it, as
// the shell should see, with the terminal put back first.
TEST_F(DgsetupEndToEnd, SignalsFromOutsidePutTheTerminalBack) {
    // SIGKILL and SIGSTOP are missing because no program can catch them. Every signal gets its own
    // run, as each one ends the program.
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGUSR1, SIGUSR2,
                       SIGALRM, SIGXCPU, SIGVTALRM, SIGXFSZ, SIGPROF, SIGSYS}) {
        PtySession running;
        SessionOptions options;
        options.directory = directory;
        ASSERT_TRUE(running.start(options)) << running.failure();
        ASSERT_TRUE(running.readUntil(DEFAULT_SCREEN)) << visible(running.transcript());
        // Without this the check after the end would prove nothing: it would also pass if the
        // program had left the terminal alone from the start.
        EXPECT_FALSE(sameSettings(running.terminalSettings(), running.settingsBefore()));
        kill(running.pid(), number);
        // An exit status will not do. After putting the terminal back the program has to end by
        // the same signal, so that its parent sees the true cause.
        EXPECT_EQ(running.waitForEnd(), killedBy(number));
        EXPECT_TRUE(sameSettings(running.terminalSettings(), running.settingsBefore())) << strsignal(number);
    }
    EXPECT_EQ(targetBytes(), original);
}

TEST_F(DgsetupEndToEnd, TerminalHangUpEndsTheProgram) {
    start();
    expectScreen(DEFAULT_SCREEN);
    session.hangUp();
    ProgramEnd end = session.waitForEnd();
    // Two ends are right, depending on which the program meets first: the SIGHUP sent by the
    // kernel or the end of input on the dead terminal. The terminal's settings are not compared
    // here, as it is gone.
    EXPECT_TRUE(end == killedBy(SIGHUP) || end == exitedWith(STATUS_INPUT_ENDED)) << describe(end);
    EXPECT_EQ(targetBytes(), original);
}

}  // namespace

// Readable failures for ProgramEnd.
void PrintTo(const ProgramEnd& end, std::ostream* out) { *out << describe(end); }

namespace {

// A resident copy in a memory image, watched through a mapping of our own
// as an emulator would have its guest RAM: the update must show there live.
TEST_F(DgsetupEndToEnd, RestoreUpdatesAResidentCopyLiveInASharedImage) {
    constexpr size_t IMAGE_SIZE = 0x100000 + 0x10000;
    // 0x2345 times 16 is 0x23450. A real-mode segment starts at a multiple of 16, and the copy is
    // laid out with its "IN=" at the segment's first byte and the record right behind, at offset
    // 3.
    constexpr size_t SEGMENT_START = 0x2345 * 16;
    std::string imagePath = directory + "/memory.img";
    std::vector<uint8_t> image(IMAGE_SIZE, 0);
    SettingsRecord resident = defaultRecord();
    // One minute, so that the resident record differs from the defaults and an update can be seen.
    resident.delayTicks = resident.delayTicksCopy = 1092;
    memcpy(&image[SEGMENT_START], "IN=", 3);
    memcpy(&image[SEGMENT_START + 3], &resident, RECORD_SIZE);
    ASSERT_TRUE(writeWholeFile(imagePath, image));
    int fd = open(imagePath.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* mapped = mmap(nullptr, IMAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    const uint8_t* guest = static_cast<const uint8_t*>(mapped);
    SettingsRecord changed = defaultRecord();
    changed.toggleKey = 0x2064;  // d: restoring the defaults changes it back
    // The first run starts from this record, the second from the defaults which the first one
    // saved. Both show DEFAULT_SCREEN all the same, since a hotkey's letter is shown as a capital.
    writeTarget(changed);

    // n has to come first: it must leave the one-minute record in the image, and the y run then
    // starts from that record.
    for (const std::string& answer : {std::string("n"), std::string("y")}) {
        PtySession run;
        SessionOptions options;
        options.directory = directory;
        options.environment = {"DGSETUP_MEMORY=" + imagePath};
        ASSERT_TRUE(run.start(options)) << run.failure();
        ASSERT_TRUE(run.readUntil(DEFAULT_SCREEN));
        run.send("r");
        ASSERT_TRUE(run.readUntil(RESIDENT_OFFER)) << visible(run.transcript());
        EXPECT_EQ(memcmp(guest + SEGMENT_START + 3, &resident, RECORD_SIZE), 0) << "nothing copied before the answer";
        // F1 is no answer to the offer. It must neither count as a no nor leave anything on the
        // screen.
        run.send(F1);
        run.send(answer);
        EXPECT_EQ(run.waitForEnd(), exitedWith(0));
        EXPECT_EQ(visible(run.transcript()), visible(DEFAULT_SCREEN + RESIDENT_OFFER));
        SettingsRecord expected = answer == "y" ? defaultRecord() : resident;
        EXPECT_EQ(memcmp(guest + SEGMENT_START + 3, &expected, RECORD_SIZE), 0) << "answer " << answer;
    }
    SettingsRecord saved = savedRecord();
    SettingsRecord defaults = defaultRecord();
    EXPECT_EQ(memcmp(&saved, &defaults, RECORD_SIZE), 0) << "the save into the file stands either way";
    munmap(mapped, IMAGE_SIZE);
}

// Another process cuts the image short while the offer waits, below the
// copy it found: Y fails with the message, no signal, and the image does
// not grow back. Either size: one ends inside the record, one long before.
TEST_F(DgsetupEndToEnd, AnImageCutShortWhileTheOfferWaitsIsAnErrorNotACrash) {
    constexpr size_t IMAGE_SIZE = 0x100000 + 0x10000;
    constexpr size_t SEGMENT_START = 0x8000 * 16;
    std::string imagePath = directory + "/memory.img";
    for (size_t cutTo : {SEGMENT_START + 3 + 60, size_t{0x1000}}) {
        std::vector<uint8_t> image(IMAGE_SIZE, 0);
        SettingsRecord resident = defaultRecord();
        memcpy(&image[SEGMENT_START], "IN=", 3);
        memcpy(&image[SEGMENT_START + 3], &resident, RECORD_SIZE);
        ASSERT_TRUE(writeWholeFile(imagePath, image));
        PtySession run;
        SessionOptions options;
        options.directory = directory;
        options.environment = {"DGSETUP_MEMORY=" + imagePath};
        options.errorsToPipe = true;
        ASSERT_TRUE(run.start(options)) << run.failure();
        ASSERT_TRUE(run.readUntil(DEFAULT_SCREEN));
        run.send("r");
        ASSERT_TRUE(run.readUntil(RESIDENT_OFFER)) << visible(run.transcript());
        ASSERT_EQ(truncate(imagePath.c_str(), static_cast<off_t>(cutTo)), 0);
        run.send("y");
        EXPECT_EQ(run.waitForEnd(), exitedWith(255)) << "cut to " << cutTo;
        EXPECT_EQ(visible(run.errors()), visible(lfLines(RESIDENT_UPDATE_FAILED)));
        EXPECT_TRUE(sameSettings(run.terminalSettings(), run.settingsBefore()));
        EXPECT_EQ(readWholeFile(imagePath), std::vector<uint8_t>(image.begin(), image.begin() + cutTo));
    }
}

}  // namespace

namespace {

bool isRaw(const struct termios& settings) { return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// Keys sent before the program has its terminal raw would be echoed.
bool waitForRawMode(const PtySession& run) {
    // Polls every 10 ms up to the usual time limit. It serves where no screen can be awaited: when
    // standard output is closed, or when the program is continued after a stop and draws nothing.
    for (int waited = 0; waited < PtySession::DEFAULT_TIMEOUT_MS; waited += 10) {
        if (isRaw(run.terminalSettings())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The settings a sample with these keys shows, and its file.
SettingsRecord customRecord() {
    SettingsRecord custom = defaultRecord();
    custom.delayTicks = custom.delayTicksCopy = 10 * 1092;
    custom.blankLockKey = 0x2D78;
    custom.lockKey = 0x2F76;
    custom.toggleKey = 0x3062;
    return custom;
}
// Must agree with customRecord: a change to one needs the same change in the other.
const std::string CUSTOM_SCREEN = settingsScreen(10, 'X', 'V', 'B');

// A standard descriptor closed by whoever starts the program must not fall
// to the target: the screen would land in the file, the "Oops!" text too,
// and keys would be read from the file's own bytes.
TEST_F(DgsetupEndToEnd, ClosedStandardDescriptorsNeverReachTheTarget) {
    // Keys behind the first 64 KiB, where the search stops reading: R would
    // restore the defaults.
    std::vector<uint8_t> readsAsKeys = makeSample(customRecord(), SampleLayout{});
    // The search reads offsets 0 to 0xFFFF, so a descriptor shared with the file would stand at
    // 0x10000 afterwards, just where the r's begin. An open takes the lowest free number, which is
    // how the target could become descriptor 0, 1 or 2.
    readsAsKeys.resize(0x10000, 0);
    readsAsKeys.insert(readsAsKeys.end(), 64, 'r');
    std::vector<uint8_t> foreign(0x11000, 'r');
    struct Case {
        int closed;
        std::vector<uint8_t> file;
        std::string keys;
        ProgramEnd end;
        std::string shown;
    };
    // With standard input closed the program ends as at the end of input, and the message follows
    // the screen because errors go to the terminal too. With standard output closed there is
    // nothing to see, but q still works. The last file is nothing but r's, so it holds no record
    // and the run ends without a menu.
    const Case cases[] = {
        {STDIN_FILENO, readsAsKeys, "", exitedWith(STATUS_INPUT_ENDED), CUSTOM_SCREEN + INPUT_ENDED},
        {STDOUT_FILENO, readsAsKeys, "q", exitedWith(0), ""},
        {STDERR_FILENO, foreign, "", exitedWith(0), ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeWholeFile(target, c.file));
        PtySession run;
        SessionOptions options;
        options.closedDescriptors = {c.closed};
        // No screen is given to wait for, since two of the three cases show none.
        ASSERT_TRUE(startRun(run, options));
        if (!c.keys.empty()) {
            ASSERT_TRUE(waitForRawMode(run));
            run.send(c.keys);
        }
        EXPECT_EQ(run.waitForEnd(), c.end) << "descriptor " << c.closed;
        EXPECT_EQ(visible(run.transcript()), visible(c.shown)) << "descriptor " << c.closed;
        EXPECT_EQ(targetBytes(), c.file) << "descriptor " << c.closed;
        EXPECT_TRUE(sameSettings(run.terminalSettings(), run.settingsBefore())) << "descriptor " << c.closed;
    }
}

// Another program changes the target while the menu waits: the save must
// not write into whatever is there now, nor into a file that is no longer
// under the name.
TEST_F(DgsetupEndToEnd, TargetChangedWhileTheMenuWaitsIsNotWritten) {
    const std::string kept = directory + "/KEPT.COM";  // the file that was opened, whatever becomes of its name
    const std::string other = directory + "/OTHER.COM";
    SampleLayout elsewhere;
    elsewhere.recordOffset = 300;
    const std::vector<uint8_t> otherBuild = makeSample(defaultRecord(), elsewhere);
    struct Case {
        const char* what;
        void (*change)(const std::string& target, const std::string& other);
        bool keptUnchanged;  // the opened file, by its second name
    };
    const Case cases[] = {
        {"cut below the signature",
         [](const std::string& t, const std::string&) { ASSERT_EQ(truncate(t.c_str(), 100), 0); }, false},
        {"cut inside the record",
         [](const std::string& t, const std::string&) { ASSERT_EQ(truncate(t.c_str(), RECORD_OFFSET + 60), 0); },
         false},
        {"written over by another build",
         [](const std::string& t, const std::string& o) { ASSERT_TRUE(writeWholeFile(t, readWholeFile(o))); }, false},
        {"renamed over", [](const std::string& t, const std::string& o) { ASSERT_EQ(rename(o.c_str(), t.c_str()), 0); },
         true},
        {"removed", [](const std::string& t, const std::string&) { ASSERT_EQ(unlink(t.c_str()), 0); }, true},
        // The menu holds no lock: DGSET saves at once, and DGSETUP's save then
        // finds another record than it read.
        {"saved into by DGSET",
         [](const std::string& t, const std::string&) {
             ASSERT_EQ(std::system((std::string(DGSET_BINARY) + " '" + t + "' delay=9 >/dev/null").c_str()), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        writeTarget(customRecord());
        unlink(kept.c_str());
        ASSERT_EQ(link(target.c_str(), kept.c_str()), 0);
        ASSERT_TRUE(writeWholeFile(other, otherBuild));
        PtySession run;
        SessionOptions options;
        options.errorsToPipe = true;
        ASSERT_TRUE(startRun(run, options, CUSTOM_SCREEN));
        c.change(target, other);
        std::vector<uint8_t> underTheName = readWholeFile(target);
        std::vector<uint8_t> opened = readWholeFile(kept);
        run.send("r");
        EXPECT_EQ(run.waitForEnd(), exitedWith(255)) << c.what;
        EXPECT_EQ(visible(run.errors()), visible(lfLines(fileError("write", "DIMGUARD.COM")))) << c.what;
        EXPECT_EQ(visible(run.transcript()), visible(CUSTOM_SCREEN)) << c.what;
        EXPECT_EQ(readWholeFile(target), underTheName) << c.what;
        EXPECT_EQ(readWholeFile(kept), opened) << c.what;
        if (c.keptUnchanged) {
            EXPECT_EQ(opened, original) << c.what;
        }
        unlink(target.c_str());
    }
}

// DOS refuses to open a read-only file for writing; so does DGSETUP, also
// when root runs it.
TEST_F(DgsetupEndToEnd, TargetNobodyMayWriteIsNotOpened) {
    constexpr int NO_MENU_MS = 5000;  // an opened file would wait in the menu
    for (mode_t mode : {0444, 0400, 0555, 0000}) {
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        PtySession run;
        SessionOptions options;
        options.errorsToPipe = true;
        ASSERT_TRUE(startRun(run, options));
        EXPECT_EQ(run.waitForEnd(NO_MENU_MS), exitedWith(255)) << std::oct << mode;
        EXPECT_EQ(visible(run.errors()), visible(lfLines(openError("DIMGUARD.COM")))) << std::oct << mode;
        EXPECT_EQ(visible(run.transcript()), "") << std::oct << mode;
        EXPECT_EQ(targetBytes(), original) << std::oct << mode;
    }
    ASSERT_EQ(chmod(target.c_str(), 0200), 0);
    PtySession writable;
    start();
    expectScreen(DEFAULT_SCREEN);
    session.send("q");
    EXPECT_EQ(session.waitForEnd(), exitedWith(0)) << "a write bit is enough";
}

// Bytes no key sends, of the shapes termkey misreads: dropped, and the keys
// around them still count, on either kind of terminal.
TEST_F(DgsetupEndToEnd, MalformedControlSequencesAreNoKeys) {
    const std::string sequences[] = {
        "\x1b[ Z", "\x1b[1;2 A", "\x9b(Z",         "\x9b A",       "\x1b[9999999999999999999u",
        "\x1b[?A", "\x1b[<A",    "\x1b[<0;10;20M", "\x1bPq\x1b\\",
    };
    for (const char* lang : {"C", "C.UTF-8"}) {
        PtySession run;
        SessionOptions options;
        options.lang = lang;
        ASSERT_TRUE(startRun(run, options, DEFAULT_SCREEN));
        for (const std::string& bytes : sequences) run.send(bytes);
        run.send("q");
        EXPECT_EQ(run.waitForEnd(), exitedWith(0)) << lang;
        EXPECT_EQ(visible(run.transcript()), visible(DEFAULT_SCREEN)) << lang;
        EXPECT_TRUE(sameSettings(run.terminalSettings(), run.settingsBefore())) << lang;
    }
    EXPECT_EQ(targetBytes(), original);
}

// SIGSTOP cannot be caught, and a shell sets its own modes for a job it has
// seen stop: the program takes its raw mode back when continued.
TEST_F(DgsetupEndToEnd, ContinuedAfterSigstopTheKeysAreRawAgain) {
    start();
    expectScreen(DEFAULT_SCREEN);
    kill(session.pid(), SIGSTOP);
    ASSERT_TRUE(session.waitForStop());
    session.setTerminalSettings(session.settingsBefore());
    kill(session.pid(), SIGCONT);
    ASSERT_TRUE(waitForRawMode(session));
    session.send("c");
    expectScreen(delayPrompt(4));
    session.send("5" + ENTER);
    expectScreen(hotkeyPrompt(0));
    session.send(ESC);
    expectScreen(hotkeyPrompt(1));
    kill(session.pid(), SIGTERM);
    EXPECT_EQ(session.waitForEnd(), killedBy(SIGTERM));
    EXPECT_EQ(visible(session.transcript()),
              visible(DEFAULT_SCREEN + CHANGE_INTRO + delayPrompt(4) + "5\r" + delayInForce(5) + hotkeyPrompt(0) +
                      hotkeyConfirmation(0, "?") + hotkeyPrompt(1)))
        << "no key echoed, Enter taken as Enter";
    expectTerminalPutBack();
    EXPECT_EQ(targetBytes(), original);
}

// Standard input left non-blocking by another program: no key yet is no end
// of input.
TEST_F(DgsetupEndToEnd, NonBlockingInputIsWaitedFor) {
    for (bool fromPipe : {false, true}) {
        PtySession run;
        SessionOptions options;
        options.inputFromPipe = fromPipe;
        options.nonBlockingInput = true;
        ASSERT_TRUE(startRun(run, options, DEFAULT_SCREEN));
        // An empty non-blocking read fails with EAGAIN, whereas the end of input reads 0 bytes. A
        // program that mixed them up would print the message well within these 300 ms. Errors are
        // not piped here, so it would be in the transcript.
        EXPECT_FALSE(run.readUntil(INPUT_ENDED, 300)) << (fromPipe ? "pipe" : "terminal");
        run.send("q");
        EXPECT_EQ(run.waitForEnd(), exitedWith(0)) << (fromPipe ? "pipe" : "terminal");
        EXPECT_EQ(visible(run.transcript()), visible(DEFAULT_SCREEN)) << (fromPipe ? "pipe" : "terminal");
    }
}

// A target name is the user's text, not the program's: on the terminal it
// is shown, never obeyed.
TEST_F(DgsetupEndToEnd, EscapeSequencesInATargetNameAreShownNotObeyed) {
    struct Case {
        const char* lang;
        std::string shown;
    };
    const Case cases[] = {
        {"C", openError("?[2J?h.com")},
        {"C.UTF-8", openError("\u2190[2J\u00a2h.com")},
    };
    for (const Case& c : cases) {
        PtySession run;
        SessionOptions options;
        options.lang = c.lang;
        options.arguments = {"\x1b[2J\x9bh.com"};
        ASSERT_TRUE(startRun(run, options));
        EXPECT_EQ(run.waitForEnd(), exitedWith(255)) << c.lang;
        EXPECT_EQ(visible(run.transcript()), visible(c.shown)) << c.lang;
    }
}

}  // namespace

namespace {

// A FIFO or a device is no DIMGUARD file: refused at once, where reading
// one would wait for ever (a FIFO nobody writes to) or read nothing.
TEST_F(DgsetupEndToEnd, AFifoOrADeviceIsRefusedWithoutWaiting) {
    std::string fifo = directory + "/PIPE.COM";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string argument;
        std::string shown;
    };
    for (const Case& c : {Case{"pipe.com", "pipe.com"}, Case{"/dev/null", "/dev/null"}}) {
        PtySession run;
        SessionOptions options;
        options.arguments = {c.argument};
        options.directory = directory;
        options.errorsToPipe = true;
        ASSERT_TRUE(run.start(options)) << run.failure();
        EXPECT_EQ(run.waitForEnd(3000), exitedWith(255)) << c.argument;
        EXPECT_EQ(visible(run.errors()), visible(lfLines(openError(c.shown))));
        EXPECT_EQ(visible(run.transcript()), "") << c.argument;
    }
}

}  // namespace
