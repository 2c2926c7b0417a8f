// A console for tests: keystrokes from a script, output captured.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/keyboard.h"

struct ScriptedRun {
    int status;
    std::string output;  // standard output, "\n" already turned into CR LF
    std::string errors;  // the error stream, likewise
    bool inputEnded;     // the script ran out while a key was awaited
};

// Runs the whole program with these arguments (the program's name is put
// in front) and keys; the run ends when the program returns or the platform
// ends it.
ScriptedRun runScripted(const std::vector<std::string>& arguments, const std::vector<KeystrokeWord>& keys);

// The same for another of our programs, given by its entry.
using ProgramEntry = int (*)(int argc, const char* const* argv);
ScriptedRun runScriptedProgram(ProgramEntry program, const std::vector<std::string>& arguments,
                               const std::vector<KeystrokeWord>& keys);

// The next run's standard output takes only this many bytes, as a full
// disk would; what is asked beyond is a short write. Each run ends the limit.
void limitOutput(size_t bytes);

// Keystroke words for plain text typed on a US keyboard, Caps Lock off.
std::vector<KeystrokeWord> typed(const std::string& text);

// Joins key lists.
std::vector<KeystrokeWord> operator+(std::vector<KeystrokeWord> a, const std::vector<KeystrokeWord>& b);
