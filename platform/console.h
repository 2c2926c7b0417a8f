// Console services: standard output and the error stream.
#pragma once

#include <cstddef>

enum class Stream { STANDARD_OUTPUT, STANDARD_ERROR };

// Writes length bytes at once, unbuffered. Each "\n" goes out as CR LF.
// Returns whether every byte went out; DGSETUP's screen ignores it, DGSET's listing does not.
bool writeText(Stream stream, const char* text, size_t length);
