/*
 * Converts names between CP437 bytes and UTF-16 and remembers the command line in both.
 * keepArguments fills static tables that typedArgument and typedLength search, so it must run
 * first; it keeps argv's pointers and does not copy the text, so argv must outlive them.
 */
#include "wide_name.h"

#include <cstdint>

#include "../command_line.h"
#include "../pc/cp437.h"

namespace {

// The longest command line Windows passes, one byte a character.
constexpr size_t ARGUMENT_ROOM = 32768;
constexpr size_t MOST_ARGUMENTS = ARGUMENT_ROOM / 2;
char argumentBytes[ARGUMENT_ROOM + 1];
const char* arguments[MOST_ARGUMENTS + 1];
const wchar_t* typedArguments[MOST_ARGUMENTS];
size_t typedLengths[MOST_ARGUMENTS];
int argumentCount = 0;

// Compares pointers, not text: a copy of an argument, however equal, is not found.
int argumentIndex(const char* shown) {
    for (int i = 0; i < argumentCount; ++i)
        if (arguments[i] == shown) return i;
    return -1;
}

}  // namespace

bool wideName(const char* name, wchar_t (&wide)[WIDE_NAME_SIZE]) {
    for (size_t i = 0; i < WIDE_NAME_SIZE; ++i) {
        auto code = static_cast<uint8_t>(name[i]);
        if (code == 0) {
            wide[i] = 0;
            return true;
        }
        // Codes below 20h have glyphs in CP437 too, so only 20h to 7Fh map straight to themselves.
        wide[i] = code < 0x80 && code >= 0x20 ? static_cast<wchar_t>(code) : static_cast<wchar_t>(cp437Glyph(code));
    }
    return false;
}

size_t cp437Argument(const wchar_t* argument, char* out, size_t room, size_t* typed) {
    size_t used = 0;
    size_t shownAsTyped = SIZE_MAX;
    // One byte stays free for the zero, so room must be at least 1; a longer argument is cut off.
    for (; *argument != 0 && used + 1 < room; ++argument) {
        char32_t unit = static_cast<char16_t>(*argument);
        bool surrogate = unit >= 0xD800 && unit < 0xE000;
        if (surrogate && argument[1] >= 0xDC00 && argument[1] < 0xE000) ++argument;  // one character, two units
        int code = surrogate || unit < 0x20 ? -1 : cp437CodeFor(unit);
        // Only the first '?' put in is noted; SIZE_MAX left standing means none was.
        if (code <= 0 && shownAsTyped == SIZE_MAX) shownAsTyped = used;
        out[used++] = code <= 0 ? '?' : static_cast<char>(code);
    }
    out[used++] = 0;
    if (typed) *typed = shownAsTyped;
    return used;
}

const char* const* keepArguments(int argc, wchar_t** argv, int* count) {
    size_t used = 0;
    int kept = 0;
    for (; kept < argc && kept < static_cast<int>(MOST_ARGUMENTS) && used < ARGUMENT_ROOM; ++kept) {
        arguments[kept] = argumentBytes + used;
        typedArguments[kept] = argv[kept];
        used += cp437Argument(argv[kept], argumentBytes + used, ARGUMENT_ROOM - used, &typedLengths[kept]);
    }
    // The table has one slot more than MOST_ARGUMENTS for this.
    arguments[kept] = nullptr;
    argumentCount = kept;
    *count = kept;
    return arguments;
}

const wchar_t* typedArgument(const char* shown) {
    int i = argumentIndex(shown);
    return i < 0 ? nullptr : typedArguments[i];
}

size_t typedLength(const char* argument) {
    int i = argumentIndex(argument);
    return i < 0 ? SIZE_MAX : typedLengths[i];
}
