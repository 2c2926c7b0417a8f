// Console services: standard output and the error stream.
#pragma once

#include <cstddef>

enum class Stream { STANDARD_OUTPUT, STANDARD_ERROR };

// Writes length bytes at once, unbuffered. Each "\n" goes out as CR LF,
// the PC console's line end (on Linux, DGSET's text, and the error stream
// into a file or pipe, end their lines with LF).
// Returns whether every byte went out; DGSETUP's screen ignores it, DGSET's listing does not.
bool writeText(Stream stream, const char* text, size_t length);

// Writes lines of text for a reader rather than a screen (DGSETUP's help):
// as writeText, but where the platform's text files end their lines
// otherwise (LF on Linux) a file or pipe gets that line end; a terminal
// gets what writeText gives it. A build without such a line end of its own
// provides none: it is writeText (DGSETUP_TEXT_LINES says there is one).
#ifdef DGSETUP_TEXT_LINES
bool writeLines(Stream stream, const char* text, size_t length);
#else
inline bool writeLines(Stream stream, const char* text, size_t length) { return writeText(stream, text, length); }
#endif

// Writes length bytes, each as its glyph, as a name is shown: CR, LF, the
// bell and backspace too (♪, ◙, •, ◘), never acted on. A file or pipe gets
// the bytes themselves, as from writeText.
#ifdef DGSETUP_GLYPHS_AS_TEXT
// The build says a name holds no control codes (DOS): writeText it is, and
// the formatter's %-s is its %s.
constexpr bool GLYPHS_AS_TEXT = true;
inline bool writeGlyphs(Stream stream, const char* text, size_t length) { return writeText(stream, text, length); }
#else
constexpr bool GLYPHS_AS_TEXT = false;
bool writeGlyphs(Stream stream, const char* text, size_t length);
#endif
