// The keyboard of a Linux terminal, file or pipe, read through libtermkey,
// and the program's end with the terminal put back.
#include <termkey.h>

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
#include "keyboard_map.h"
#include "terminal.h"

namespace {

constexpr int ESCAPE_WAIT_MS = 100;  // how long a lone Esc waits for the rest of a sequence
constexpr int HANDLED_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};

TermKey* keys = nullptr;
TerminalKeyboard keyboard = {0x7F, true, false};
bool inputEnded = false;

// The terminal as found; the signal handlers put it back too. It is the one
// on standard input, else the one the program writes to.
int terminalFd = -1;
struct termios savedTermios;
volatile sig_atomic_t termiosSaved = 0;
struct termios rawTermios;

const char INPUT_ENDED_MESSAGE[] = "\nError! Keyboard input ended!\n\a";

void putBack(int when) {
    if (termiosSaved) tcsetattr(terminalFd, when, &savedTermios);
}

// Puts the terminal back and lets the signal do what it does by default.
void putBackAndRaise(int number) {
    putBack(TCSANOW);
    signal(number, SIG_DFL);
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
    signal(SIGTSTP, stopForJobControl);
    if (termiosSaved) tcsetattr(terminalFd, TCSANOW, &rawTermios);
    errno = savedErrno;
}

// A signal ignored when the program was started (as by nohup) stays ignored.
void catchSignal(int number, void (*handler)(int), int flags) {
    struct sigaction previous = {};
    if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(number, &action, nullptr);
}

void installSignalHandlers() {
    for (int number : HANDLED_SIGNALS) catchSignal(number, dieOfSignal, 0);
    catchSignal(SIGTSTP, stopForJobControl, SA_RESTART);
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
    const char* term = getenv("TERM");
    keys = newKeyReader(term && *term ? term : "dumb", !utf8Locale);
    if (!keys) return;
    termkey_set_waittime(keys, ESCAPE_WAIT_MS);
    keyboard.rawBytes = !utf8Locale;
}

[[noreturn]] void endOfInput() {
    writeText(Stream::ERROR, INPUT_ENDED_MESSAGE, sizeof INPUT_ENDED_MESSAGE - 1);
    exitProgram(STATUS_INPUT_ENDED);
}

// Hands termkey what standard input has; notes its end.
void readMore() {
    char buffer[256];
    size_t room = termkey_get_buffer_remaining(keys);
    if (room > sizeof buffer) room = sizeof buffer;
    for (;;) {
        ssize_t count = read(STDIN_FILENO, buffer, room);
        if (count > 0) {
            termkey_push_bytes(keys, buffer, static_cast<size_t>(count));
            return;
        }
        if (count < 0 && errno == EINTR) continue;
        inputEnded = true;  // end of file, or a terminal hung up (EIO)
        return;
    }
}

bool moreInputWithin(int milliseconds) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        int ready = poll(&input, 1, milliseconds);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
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

KeystrokeWord readKey() {
    if (!keys) endOfInput();
    for (;;) {
        TermKeyKey key;
        TermKeyResult result = termkey_getkey(keys, &key);
        if (result == TERMKEY_RES_AGAIN) {
            // The start of a sequence, a lone Esc perhaps: it is what it is
            // unless the rest follows at once.
            if (!inputEnded && termkey_get_buffer_remaining(keys) > 0 &&
                moreInputWithin(termkey_get_waittime(keys))) {
                readMore();
                continue;
            }
            result = termkey_getkey_force(keys, &key);
        }
        if (result == TERMKEY_RES_KEY) {
            std::optional<KeystrokeWord> word = biosWordFor(key, keyboard);
            if (word) return *word;
            continue;
        }
        if (inputEnded) endOfInput();
        readMore();
    }
}
