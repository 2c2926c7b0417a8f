// Standard output and the error stream: a console gets the CP437 glyphs as
// UTF-16 through WriteConsoleW (the console's own code page differs by
// locale), anything else the bytes themselves.
#include <windows.h>

#include "../console.h"
#include "../pc/cp437.h"
#include "script_console.h"

namespace {

enum class Target { CONSOLE, BYTES, NONE };

bool scriptConsole = false;

HANDLE handleOf(Stream stream) {
    return GetStdHandle(stream == Stream::STANDARD_ERROR ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

// Asked at each write: a console's mode is all that tells it from a file.
Target targetOf(HANDLE handle) {
    DWORD mode;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Target::NONE;
    return GetConsoleMode(handle, &mode) ? Target::CONSOLE : Target::BYTES;
}

// The console acts on these itself, as the PC console does.
bool isConsoleControl(uint8_t code) { return code == '\a' || code == '\b' || code == '\r' || code == '\n'; }

bool writeUnits(HANDLE console, const wchar_t* units, DWORD count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, units, count, &written, nullptr) || written == 0) return false;
        units += written;
        count -= written;
    }
    return true;
}

bool writeBytes(HANDLE file, const char* bytes, DWORD count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, count, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

// glyphs: every byte is shown as its glyph, none acted on.
bool write(Stream stream, const char* text, size_t length, bool glyphs) {
    HANDLE handle = handleOf(stream);
    Target target = targetOf(handle);
    if (target == Target::NONE) return false;
    // Worst case per byte: CR LF.
    constexpr size_t ROOM = 512;
    wchar_t units[ROOM];
    char bytes[ROOM];
    size_t used = 0;
    bool whole = true;
    for (size_t i = 0; i < length; ++i) {
        auto code = static_cast<uint8_t>(text[i]);
        // A script's log or pipe gets no bell; its console still rings.
        bool bellLeftOut = code == '\a' && !glyphs && scriptConsole && target == Target::BYTES;
        if (code == '\n' && !glyphs) {
            units[used] = L'\r';
            bytes[used++] = '\r';
        }
        if (!bellLeftOut) {
            units[used] = isConsoleControl(code) && !glyphs ? code : static_cast<wchar_t>(cp437Glyph(code));
            bytes[used++] = static_cast<char>(code);
        }
        if (used >= ROOM - 2 || (i + 1 == length && used > 0)) {
            auto count = static_cast<DWORD>(used);
            if (target == Target::CONSOLE)
                whole = writeUnits(handle, units, count) && whole;
            else
                whole = writeBytes(handle, bytes, count) && whole;
            used = 0;
        }
    }
    return whole;
}

}  // namespace

void useScriptConsole() { scriptConsole = true; }

bool writeText(Stream stream, const char* text, size_t length) { return write(stream, text, length, false); }

bool writeGlyphs(Stream stream, const char* text, size_t length) { return write(stream, text, length, true); }
