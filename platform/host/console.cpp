// Standard output and the error stream on a Linux terminal, file or pipe.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "../console.h"
#include "../pc/cp437.h"
#include "standard_streams.h"
#include "terminal.h"

namespace {

// Per stream, how bytes that the PC console shows as glyphs go out.
enum class Shown {
    BYTES,   // a file or pipe: as they are
    GLYPHS,  // a UTF-8 terminal: as the glyphs, in UTF-8
    SAFE,    // any other terminal: as '?', which it cannot take for a command
};
Shown shown[2] = {Shown::BYTES, Shown::BYTES};
bool toTerminal[2] = {false, false};
ConsoleText kind = ConsoleText::SCREEN;

constexpr char STAND_IN = '?';

int descriptorOf(Stream stream) { return stream == Stream::STANDARD_ERROR ? STDERR_FILENO : STDOUT_FILENO; }

// The terminal acts on these itself, as the PC console does.
bool isConsoleControl(uint8_t code) { return code == '\a' || code == '\b' || code == '\r' || code == '\n'; }

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Left non-blocking by another program: wait for room.
                struct pollfd output = {fd, POLLOUT, 0};
                poll(&output, 1, -1);
                continue;
            }
            return false;  // a full disk, a closed pipe: the caller decides
        }
        if (written == 0) return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

size_t putUtf8(char32_t glyph, char* out) {
    if (glyph < 0x80) {
        out[0] = static_cast<char>(glyph);
        return 1;
    }
    if (glyph < 0x800) {
        out[0] = static_cast<char>(0xC0 | (glyph >> 6));
        out[1] = static_cast<char>(0x80 | (glyph & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (glyph >> 12));
    out[1] = static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (glyph & 0x3F));
    return 3;
}

}  // namespace

void consoleStart(bool utf8Locale, ConsoleText text) {
    kind = text;
    for (Stream stream : {Stream::STANDARD_OUTPUT, Stream::STANDARD_ERROR}) {
        bool terminal = isatty(descriptorOf(stream));
        toTerminal[static_cast<int>(stream)] = terminal;
        shown[static_cast<int>(stream)] = !terminal ? Shown::BYTES : utf8Locale ? Shown::GLYPHS : Shown::SAFE;
    }
}

namespace {

enum class Written { TEXT, LINES, GLYPHS };

// GLYPHS: every byte is shown as its glyph, none acted on. LINES: text for
// a reader, not a screen.
bool write(Stream stream, const char* text, size_t length, Written what) {
    int fd = descriptorOf(stream);
    // Left closed by whoever started us: a listing written there is lost.
    if (standardDescriptorFilled(fd)) return false;
    Shown how = shown[static_cast<int>(stream)];
    bool glyphs = what == Written::GLYPHS;
    bool script = kind == ConsoleText::SCRIPT;
    bool terminal = toTerminal[static_cast<int>(stream)];
    // A script's log or pipe gets no bell; its terminal still rings.
    bool bellLeftOut = script && !terminal;
    // A file or pipe gets Linux's line end, but for DGSETUP's screen, whose
    // transcript keeps the console's.
    bool linuxLines = script || (!terminal && (stream == Stream::STANDARD_ERROR || what == Written::LINES));
    // Worst case per byte: CR LF, or a three-byte glyph.
    char buffer[3 * 256];
    size_t used = 0;
    bool whole = true;
    for (size_t i = 0; i < length; ++i) {
        uint8_t code = static_cast<uint8_t>(text[i]);
        if (code == '\a' && bellLeftOut && !glyphs) continue;
        if (code == '\n' && !glyphs) {
            if (!linuxLines) buffer[used++] = '\r';
            buffer[used++] = '\n';
        } else if (how == Shown::BYTES || (!glyphs && isConsoleControl(code)) || (code >= 0x20 && code < 0x7F)) {
            buffer[used++] = static_cast<char>(code);
        } else if (how == Shown::GLYPHS) {
            used += putUtf8(cp437Glyph(code), buffer + used);
        } else {
            buffer[used++] = STAND_IN;
        }
        if (used > sizeof buffer - 3) {
            whole = writeAll(fd, buffer, used) && whole;
            used = 0;
        }
    }
    return writeAll(fd, buffer, used) && whole;
}

}  // namespace

bool writeText(Stream stream, const char* text, size_t length) { return write(stream, text, length, Written::TEXT); }

#ifdef DGSETUP_TEXT_LINES  // else a build of its own (the fuzz targets') has it as writeText
bool writeLines(Stream stream, const char* text, size_t length) { return write(stream, text, length, Written::LINES); }
#endif

bool writeGlyphs(Stream stream, const char* text, size_t length) {
    return write(stream, text, length, Written::GLYPHS);
}
