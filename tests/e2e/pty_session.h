// Runs the real dgsetup binary in a pseudo-terminal, as a user at an xterm
// would, and records what it shows.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

// How the program ended: an exit status, or the signal that killed it.
struct ProgramEnd {
    bool exited = false;
    int status = -1;  // when exited
    int signal = 0;   // when killed
    bool operator==(const ProgramEnd&) const = default;
};

ProgramEnd exitedWith(int status);
ProgramEnd killedBy(int signal);
std::string describe(const ProgramEnd& end);

struct SessionOptions {
    std::string program;                   // the binary; programPath() when empty
    std::vector<std::string> arguments;    // after the program's name
    std::string directory;                 // working directory
    std::string lang = "C";                // LANG; LC_* are cleared
    std::vector<std::string> environment;  // extra NAME=value entries
    bool inputFromPipe = false;            // standard input a pipe instead of the terminal
    bool errorsToPipe = false;             // the error stream captured apart from the terminal
    int eraseCharacter = -1;               // the terminal's VERASE, when not its default
    std::vector<int> closedDescriptors;    // standard descriptors the program starts without
    bool nonBlockingInput = false;         // standard input left O_NONBLOCK, as another program may
};

class PtySession {
public:
    PtySession() = default;
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();

    // Starts the program; false (with the reason in failure()) when it could not be.
    bool start(const SessionOptions& options);

    // Types bytes as the terminal sends them (or writes them into the pipe).
    // A lone Esc followed at once by more bytes reads as Alt with the next
    // key: wait for what the Esc does (readUntil) before sending more.
    void send(const std::string& bytes);
    // Ends the piped input.
    void closeInput();
    // Hangs up the terminal: the master side is closed.
    void hangUp();

    // Reads output until the transcript holds text; false after the timeout.
    bool readUntil(const std::string& text, int timeoutMs = DEFAULT_TIMEOUT_MS);
    // Reads output until the program has ended and returns how it ended;
    // a program still running after the timeout is killed.
    ProgramEnd waitForEnd(int timeoutMs = DEFAULT_TIMEOUT_MS);
    // Waits until the program has stopped (SIGSTOP and the like); false when
    // it did not within the timeout, or ended instead.
    bool waitForStop(int timeoutMs = DEFAULT_TIMEOUT_MS);

    // Everything the terminal received so far, and the piped error stream.
    const std::string& transcript() const { return output; }
    const std::string& errors() const { return errorOutput; }
    // The terminal's settings now, and as they were before the program ran.
    struct termios terminalSettings() const;
    const struct termios& settingsBefore() const { return before; }
    // Sets the terminal, as a shell does for a job it has seen stop.
    void setTerminalSettings(const struct termios& settings);
    pid_t pid() const { return child; }
    const std::string& failure() const { return problem; }

    static constexpr int DEFAULT_TIMEOUT_MS = 10000;

private:
    void pump(int timeoutMs);

    pid_t child = -1;
    int master = -1;
    int slave = -1;  // kept open, so the terminal outlives the program
    int input = -1;  // the pipe into the program's standard input
    int errorPipe = -1;
    bool ended = false;
    ProgramEnd end;
    struct termios before {};
    std::string output;
    std::string errorOutput;
    std::string problem;
};

// The program under test, and a fresh directory for each test's files.
const char* programPath();
std::string makeTempDirectory();
void removeTree(const std::string& path);

// Non-printing bytes written as \xNN, for readable failure messages.
std::string visible(const std::string& bytes);
