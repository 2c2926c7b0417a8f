// Console services: standard output and the error stream.
#pragma once

#include <cstddef>

enum class Stream { OUTPUT, ERROR };

// Writes length bytes at once, unbuffered. Each "\n" goes out as CR LF.
void writeText(Stream stream, const char* text, size_t length);
