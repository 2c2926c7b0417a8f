#include "console_text.h"

#include <cstdarg>

namespace {

// A message of ours fits one piece, so it goes out in one write.
constexpr size_t PIECE_SIZE = 192;

struct Writer {
    Stream stream;
    char piece[PIECE_SIZE];
    size_t used;
    bool whole;  // every piece so far went out
};

void flush(Writer& w) {
    if (w.used > 0 && !writeText(w.stream, w.piece, w.used)) w.whole = false;
    w.used = 0;
}

void put(Writer& w, char c) {
    if (w.used == PIECE_SIZE) flush(w);
    w.piece[w.used++] = c;
}

void putNumber(Writer& w, unsigned magnitude, bool negative, unsigned base, int width, char pad) {
    // Room for the ten decimal digits of a 32-bit value and a minus sign; digits collect lowest
    // first and go out in reverse.
    char digits[12];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[magnitude % base];
        magnitude /= base;
    } while (magnitude > 0);
    if (negative) digits[count++] = '-';
    for (int fill = width - count; fill > 0; --fill) put(w, pad);
    while (count > 0) put(w, digits[--count]);
}

void putDecimal(Writer& w, int value, int width, char pad) {
    bool negative = value < 0;
    // Negating as unsigned keeps the lowest int exact: -2147483648 becomes 2147483648, which a
    // 32-bit int can not hold.
    unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    putNumber(w, magnitude, negative, 10, width, pad);
}

bool printToList(Stream stream, const char* format, va_list arguments) {
    Writer w{stream, {}, 0, true};
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') {
            put(w, *p);
            continue;
        }
        ++p;
        bool glyphs = *p == '-';
        if (glyphs) ++p;
        // The zero in %04X is only looked at here; the loop below reads it again as a leading
        // zero, so width still becomes 4.
        char pad = *p == '0' ? '0' : ' ';
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        switch (*p) {
            case 'd': putDecimal(w, va_arg(arguments, int), width, pad); break;
            case 'X': putNumber(w, va_arg(arguments, unsigned), false, 16, width, pad); break;
            case 'c': put(w, static_cast<char>(va_arg(arguments, int))); break;
            case 's': {
                const char* s = va_arg(arguments, const char*);
                if (glyphs && !GLYPHS_AS_TEXT) {
                    // Buffered text must go first: writeGlyphs bypasses the buffer, and the name
                    // would otherwise appear ahead of the words before it.
                    flush(w);
                    if (!writeGlyphs(w.stream, s, textLength(s))) w.whole = false;
                    break;
                }
                for (; *s != 0; ++s) put(w, *s);
                break;
            }
            case '%': put(w, '%'); break;
            default: return false;  // a format of ours never gets here
        }
    }
    flush(w);
    return w.whole;
}

}  // namespace

bool printOut(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    bool whole = printToList(Stream::STANDARD_OUTPUT, format, arguments);
    va_end(arguments);
    return whole;
}

void reportError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printToList(Stream::STANDARD_ERROR, format, arguments);
    va_end(arguments);
}

void reportNotWritten(const char* what) { reportError("Error! Can not write the %s!\n\a", what); }

size_t textLength(const char* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

void cutForMessage(char* shown, const char* text, size_t length, size_t max) {
    size_t n = 0;
    for (; n < length && n < max; ++n) shown[n] = text[n];
    // With length 10 and max 5, five characters, three dots and the zero take 9 bytes, which is
    // max + 4.
    if (n < length)
        for (int dot = 0; dot < 3; ++dot) shown[n++] = '.';
    shown[n] = 0;
}
