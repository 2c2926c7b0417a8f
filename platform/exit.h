// Program end.
#pragma once

// Statuses the platform itself ends with, beside the program's own.
constexpr int STATUS_INTERRUPTED = 130;  // Ctrl-C at line input
constexpr int STATUS_INPUT_ENDED = 2;    // the keyboard input was closed

// What the platform writes to the error stream before it ends with
// STATUS_INPUT_ENDED.
constexpr char INPUT_ENDED_MESSAGE[] = "\nError! Keyboard input ended!\n\a";

// Ends the program at once with status, the console put back as it was.
[[noreturn]] void exitProgram(int status);
