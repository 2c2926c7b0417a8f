/*
 * Runs a program as a child on a pseudo-terminal, feeds it input and collects what it writes, so
 * that a test can check both. A session begins with start, which opens the terminal and the
 * optional pipes and forks; sending, reading and waiting then work on the same descriptors, where
 * -1 means closed. Output moves into the session's strings only while one of these calls reads it.
 * The child can be reaped just once, so whichever call sees its end records it for the others.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so 0.9 ms left gives 0 and counts as expired.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

ProgramEnd endFromWaitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return exitedWith(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) return killedBy(WTERMSIG(waitStatus));
    return ProgramEnd{};
}

// An inherited LC_ variable could override the LANG that start sets, so the whole family is
// dropped.
bool clearedFromEnvironment(const char* entry) {
    return !strncmp(entry, "LANG=", 5) || !strncmp(entry, "LC_", 3) || !strncmp(entry, "TERM=", 5) ||
           !strncmp(entry, "DGSETUP_", 8);
}

// Resetting the caller's variable to -1 makes a second call harmless, so the destructor can follow
// closeInput or hangUp.
void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Appends everything fd has now; closes it at its end.
void drainInto(int& fd, std::string& text) {
    while (fd >= 0) {
        char buffer[4096];
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN means empty for now, so the descriptor stays open. This relies on O_NONBLOCK;
            // without it the read would block instead of returning.
            if (count == 0 || errno != EAGAIN) closeIfOpen(fd);
            return;
        }
    }
}

}  // namespace

ProgramEnd exitedWith(int status) {
    ProgramEnd end;
    end.exited = true;
    end.status = status;
    return end;
}

ProgramEnd killedBy(int signal) {
    ProgramEnd end;
    end.signal = signal;
    return end;
}

std::string describe(const ProgramEnd& end) {
    if (end.exited) return "exit status " + std::to_string(end.status);
    if (end.signal) return std::string("killed by ") + strsignal(end.signal);
    return "still running";
}

PtySession::~PtySession() {
    // Once the child is reaped its process number may belong to another process, so ended must
    // prevent the kill.
    if (child > 0 && !ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    closeIfOpen(master);
    closeIfOpen(slave);
    closeIfOpen(input);
    closeIfOpen(errorPipe);
}

bool PtySession::start(const SessionOptions& options) {
    // 25 rows by 80 columns; the pixel sizes stay zero.
    struct winsize size = {25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        problem = std::string("openpty: ") + strerror(errno);
        return false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Keeps the settings as they were before the child ran, including the erase character if one
    // is chosen below. A negative eraseCharacter leaves the terminal's own.
    tcgetattr(slave, &before);
    if (options.eraseCharacter >= 0) {
        before.c_cc[VERASE] = static_cast<cc_t>(options.eraseCharacter);
        tcsetattr(slave, TCSANOW, &before);
    }

    int inputEnds[2] = {-1, -1};
    int errorEnds[2] = {-1, -1};
    if ((options.inputFromPipe && pipe2(inputEnds, O_CLOEXEC) != 0) ||
        (options.errorsToPipe && pipe2(errorEnds, O_CLOEXEC) != 0)) {
        problem = std::string("pipe: ") + strerror(errno);
        return false;
    }

    std::vector<std::string> arguments = {programPath()};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (!clearedFromEnvironment(*entry)) environment.push_back(*entry);
    }
    environment.push_back("TERM=xterm");
    environment.push_back("LANG=" + options.lang);
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    // The pointers refer into the strings above, so both string vectors must be complete first:
    // growing them could move the text.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    child = fork();
    if (child < 0) {
        problem = std::string("fork: ") + strerror(errno);
        return false;
    }
    if (child == 0) {
        // A process needs a new session without a controlling terminal before TIOCSCTTY can give
        // it this one.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        // The copies made by dup2 lack the close-on-exec flag, so these three survive execve while
        // the originals close.
        dup2(options.inputFromPipe ? inputEnds[0] : slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(options.errorsToPipe ? errorEnds[1] : slave, STDERR_FILENO);
        // The flag belongs to the open file, not the descriptor: when stdin is the terminal,
        // stdout shares it.
        if (options.nonBlockingInput) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        // Must follow the dup2 calls, which would otherwise reopen a closed 0, 1 or 2.
        for (int fd : options.closedDescriptors) close(fd);
        // The tests kill it with signals that dump core.
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // Blocked and ignored signals are inherited through execve, so both are reset to keep the
        // test runner's setup out of the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        // _exit skips the exit handlers and buffered output copied from the parent by fork.
        if (chdir(options.directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (options.inputFromPipe) {
        close(inputEnds[0]);
        input = inputEnds[1];
    }
    if (options.errorsToPipe) {
        // While the parent held this write end, errorPipe would never reach its end.
        close(errorEnds[1]);
        errorPipe = errorEnds[0];
        fcntl(errorPipe, F_SETFL, fcntl(errorPipe, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

// Writes to the input pipe while it is open, otherwise to the terminal, and continues after
// partial writes. Other errors end it silently with the rest unsent.
void PtySession::send(const std::string& bytes) {
    int fd = input >= 0 ? input : master;
    size_t done = 0;
    while (done < bytes.size() && fd >= 0) {
        ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count > 0) {
            done += static_cast<size_t>(count);
        } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            pump(10);  // the terminal is full: make room by reading
        } else {
            break;
        }
    }
}

void PtySession::closeInput() { closeIfOpen(input); }

void PtySession::hangUp() { closeIfOpen(master); }

void PtySession::pump(int timeoutMs) {
    struct pollfd fds[2];
    nfds_t count = 0;
    if (master >= 0) fds[count++] = {master, POLLIN, 0};
    if (errorPipe >= 0) fds[count++] = {errorPipe, POLLIN, 0};
    if (count == 0) {
        // With nothing left to read this is a plain sleep, which keeps the waiting loops from
        // spinning.
        poll(nullptr, 0, timeoutMs);
        return;
    }
    if (poll(fds, count, timeoutMs) <= 0) return;
    drainInto(master, output);
    drainInto(errorPipe, errorOutput);
}

// Searches everything in output, so text that arrived before the call matches at once.
bool PtySession::readUntil(const std::string& text, int timeoutMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output.find(text) == std::string::npos) {
        int left = millisecondsLeft(deadline);
        if (left == 0) return false;
        if (!ended) {
            int waitStatus;
            if (waitpid(child, &waitStatus, WNOHANG) == child) {
                ended = true;
                end = endFromWaitStatus(waitStatus);
            }
        }
        // Waits in slices so that the child's end is noticed soon: 2000 ms left waits 50, 30 left
        // waits 30, and an ended child waits 0.
        pump(ended ? 0 : left < 50 ? left : 50);
        if (ended && output.find(text) == std::string::npos) {
            // One last look at what the terminal still holds.
            pump(0);
            return output.find(text) != std::string::npos;
        }
    }
    return true;
}

// Keeps reading while it waits, because a child blocked on a full terminal could not finish. On
// timeout it returns an empty ProgramEnd rather than SIGKILL, and problem holds the reason.
ProgramEnd PtySession::waitForEnd(int timeoutMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended) {
        int waitStatus;
        if (waitpid(child, &waitStatus, WNOHANG) == child) {
            ended = true;
            end = endFromWaitStatus(waitStatus);
            break;
        }
        if (millisecondsLeft(deadline) == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            ended = true;
            end = ProgramEnd{};
            problem = "the program did not end in time and was killed";
            break;
        }
        pump(20);
    }
    // What it wrote last is still in the terminal and the pipe.
    drainInto(master, output);
    drainInto(errorPipe, errorOutput);
    return end;
}

// False means either that the child ended, which sets ended, or that time ran out, which leaves it
// running.
bool PtySession::waitForStop(int timeoutMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended) {
        int waitStatus;
        if (waitpid(child, &waitStatus, WNOHANG | WUNTRACED) == child) {
            if (WIFSTOPPED(waitStatus)) return true;
            ended = true;
            end = endFromWaitStatus(waitStatus);
            break;
        }
        if (millisecondsLeft(deadline) == 0) break;
        pump(20);
    }
    return false;
}

void PtySession::setTerminalSettings(const struct termios& settings) { tcsetattr(slave, TCSANOW, &settings); }

// Works even after the child has ended, because the session keeps its own slave descriptor open.
struct termios PtySession::terminalSettings() const {
    struct termios now {};
    tcgetattr(slave, &now);
    return now;
}

const char* programPath() { return DGSETUP_BINARY; }

std::string makeTempDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dgsetup-e2e-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real path. Failure
    // gives an empty string.
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Makes terminal output readable in messages: ESC followed by [ becomes \x1B[, and a newline shows
// as \n plus a real line break. It works on bytes, so a UTF-8 é becomes \xC3\xA9.
std::string visible(const std::string& bytes) {
    std::string result;
    // With a signed char, bytes from 0x80 up would be negative and fall under the wrong
    // comparisons and print as longer codes.
    for (unsigned char c : bytes) {
        if (c == '\n') {
            result += "\\n\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", c);
            result += code;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result;
}
