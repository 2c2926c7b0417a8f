// Program end.
#pragma once

// Statuses our programs end with.
constexpr int STATUS_OK = 0;
constexpr int STATUS_HELP = 1;  // the help text, or a command line refused
constexpr int STATUS_FAILED = 255;

// Statuses the platform itself ends with, beside the program's own.
constexpr int STATUS_INTERRUPTED = 130;  // Ctrl-C at line input
constexpr int STATUS_INPUT_ENDED = 2;    // the keyboard input was closed

// Ends the program at once with status, the console put back as it was.
[[noreturn]] void exitProgram(int status);
