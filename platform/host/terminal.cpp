// The keyboard of a Linux terminal, read through libtermkey, or of a file or
// pipe, a byte a key; and the program's end with the terminal put back.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "../console.h"
#include "../exit.h"
#include "../keyboard.h"
#include "../pc/byte_keys.h"
#include "key_reader.h"
#include "keyboard_map.h"
#include "terminal.h"

namespace {

constexpr int ESCAPE_WAIT_MS = 100;  // how long a lone Esc waits for the rest of a sequence
// Every signal that ends the program by default, faults among them: the
// terminal is put back first.
constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGSEGV,   SIGBUS,  SIGABRT, SIGFPE,
                                 SIGILL,  SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGXFSZ, SIGPROF, SIGSYS};

KeyReader keys;
bool keysStarted = false;
// Standard input that is no terminal: a byte a key, as on Windows.
bool keysAreBytes = false;
ByteKeys byteKeys;
char bytes[256];
size_t bytesHeld = 0;
size_t nextByte = 0;
TerminalKeyboard keyboard = {0x7F, true, false};
bool inputEnded = false;

// The terminal as found; the signal handlers put it back too. It is the one
// on standard input, else the one the program writes to.
int terminalFd = -1;
struct termios savedTermios;
volatile sig_atomic_t termiosSaved = 0;
struct termios rawTermios;

// Room to run the handlers when a fault comes from an overflowing stack.
alignas(16) char signalStack[64 * 1024];

// Only async-signal-safe calls from here to the handlers: any of these runs
// from a signal. SIGTTOU is held off, so that the terminal's settings are
// also made from the background (they are the program's to undo).
void setTerminal(const struct termios& settings, int when) {
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetattr(terminalFd, when, &settings);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void putBack(int when) {
    if (termiosSaved) setTerminal(savedTermios, when);
}

// Raw mode again after a stop, whatever stopped the program (SIGSTOP cannot
// be caught, and the shell sets its own modes meanwhile); not while the
// program runs in the background, where the terminal is the shell's.
void rawAgain() {
    if (!termiosSaved) return;
    pid_t foreground = tcgetpgrp(terminalFd);
    if (foreground == -1 || foreground == getpgrp()) setTerminal(rawTermios, TCSANOW);
}

void setHandler(int number, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(number, &action, nullptr);
}

// Puts the terminal back and lets the signal do what it does by default.
void putBackAndRaise(int number) {
    putBack(TCSANOW);
    setHandler(number, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
}

// Dies of the signal as if nothing had caught it.
void dieOfSignal(int number) {
    putBackAndRaise(number);
    _exit(128 + number);
}

// A stop sent from outside: the shell gets its terminal back, and raw mode
// returns with the program.
void stopForJobControl(int) {
    int savedErrno = errno;
    putBackAndRaise(SIGTSTP);
    // Continued.
    setHandler(SIGTSTP, stopForJobControl, SA_RESTART);
    rawAgain();
    errno = savedErrno;
}

void continued(int) {
    int savedErrno = errno;
    rawAgain();
    errno = savedErrno;
}

// A signal ignored when the program was started (as by nohup) stays ignored.
void catchSignal(int number, void (*handler)(int), int flags) {
    struct sigaction previous = {};
    if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    setHandler(number, handler, flags);
}

void installSignalHandlers() {
    stack_t alternate = {};
    alternate.ss_sp = signalStack;
    alternate.ss_size = sizeof signalStack;
    sigaltstack(&alternate, nullptr);
    for (int number : FATAL_SIGNALS) catchSignal(number, dieOfSignal, SA_ONSTACK);
    catchSignal(SIGTSTP, stopForJobControl, SA_RESTART);
    catchSignal(SIGCONT, continued, SA_RESTART);
}

// Keys come one by one, unechoed, Ctrl-C, Ctrl-S and Ctrl-Z among them. The
// program writes its own CR LF, so output goes out as written, also to a
// terminal that only shows output.
void makeRaw() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (isatty(fd) && tcgetattr(fd, &savedTermios) == 0) {
            terminalFd = fd;
            break;
        }
    }
    if (terminalFd < 0) return;
    rawTermios = savedTermios;
    rawTermios.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    if (terminalFd == STDIN_FILENO) {
        rawTermios.c_iflag &= ~static_cast<tcflag_t>(IXON | INLCR | ICRNL | IGNCR | ISTRIP | BRKINT);
        rawTermios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        rawTermios.c_cc[VMIN] = 1;
        rawTermios.c_cc[VTIME] = 0;
        cc_t erase = savedTermios.c_cc[VERASE];
        keyboard.eraseByte = erase == 0x08 ? 0x08 : 0x7F;
        keyboard.lineFeedIsEnter = false;
    }
    termiosSaved = 1;
    tcsetattr(terminalFd, TCSANOW, &rawTermios);
}

void startKeys(bool utf8Locale) {
    keysAreBytes = !isatty(STDIN_FILENO);
    if (keysAreBytes) return;
    const char* term = getenv("TERM");
    keysStarted = startKeyReader(keys, term && *term ? term : "dumb", !utf8Locale);
    keyboard.rawBytes = !utf8Locale;
}

[[noreturn]] void endOfInput() {
    writeText(Stream::STANDARD_ERROR, INPUT_ENDED_MESSAGE, sizeof INPUT_ENDED_MESSAGE - 1);
    exitProgram(STATUS_INPUT_ENDED);
}

bool moreInputWithin(int milliseconds) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        int ready = poll(&input, 1, milliseconds);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// Takes what standard input has, 0 at its end (end of file, or a terminal
// hung up: EIO). Input left non-blocking by another program is waited for
// all the same.
size_t readInput(char* buffer, size_t room) {
    for (;;) {
        ssize_t count = read(STDIN_FILENO, buffer, room);
        if (count > 0) return static_cast<size_t>(count);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            moreInputWithin(-1);
            continue;
        }
        return 0;
    }
}

void readMore() {
    char buffer[256];
    size_t count = readInput(buffer, sizeof buffer);
    if (count > 0)
        addInput(keys, buffer, count);
    else
        inputEnded = true;
}

KeystrokeWord byteKey() {
    for (;;) {
        if (nextByte == bytesHeld) {
            bytesHeld = readInput(bytes, sizeof bytes);
            nextByte = 0;
            if (bytesHeld == 0) endOfInput();
        }
        KeystrokeWord word = byteKeyWord(byteKeys, static_cast<uint8_t>(bytes[nextByte++]));
        if (word != NO_WORD) return word;
    }
}

}  // namespace

void terminalStart(bool utf8Locale) {
    installSignalHandlers();
    makeRaw();
    startKeys(utf8Locale);
}

void terminalRestore() {
    putBack(TCSADRAIN);
    termiosSaved = 0;
}

void exitProgram(int status) {
    terminalRestore();
    exit(status);
}

KeystrokeWord readKey(KeyKind) {
    if (keysAreBytes) return byteKey();
    if (!keysStarted) endOfInput();
    bool noMoreComing = false;
    for (;;) {
        TermKeyKey key;
        KeyRead read = nextKey(keys, noMoreComing || inputEnded, &key);
        noMoreComing = false;
        if (read == KeyRead::KEY) {
            std::optional<KeystrokeWord> word = biosWordFor(key, keyboard);
            if (word) return *word;
            continue;
        }
        if (inputEnded) {
            if (read == KeyRead::EMPTY) endOfInput();
            continue;
        }
        // The start of a sequence, a lone Esc perhaps: it is what it is
        // unless the rest follows at once.
        if (read == KeyRead::PARTIAL && !moreInputWithin(ESCAPE_WAIT_MS)) {
            noMoreComing = true;
            continue;
        }
        readMore();
    }
}
