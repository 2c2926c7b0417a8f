#include "wide_name.h"

#include <cstdint>

#include "../pc/cp437.h"

bool wideName(const char* name, wchar_t (&wide)[WIDE_NAME_SIZE]) {
    for (size_t i = 0; i < WIDE_NAME_SIZE; ++i) {
        auto code = static_cast<uint8_t>(name[i]);
        if (code == 0) {
            wide[i] = 0;
            return true;
        }
        wide[i] = code < 0x80 && code >= 0x20 ? static_cast<wchar_t>(code) : static_cast<wchar_t>(cp437Glyph(code));
    }
    return false;
}

size_t cp437Argument(const wchar_t* argument, char* out, size_t room) {
    size_t used = 0;
    for (; *argument != 0 && used + 1 < room; ++argument) {
        char32_t unit = static_cast<char16_t>(*argument);
        bool surrogate = unit >= 0xD800 && unit < 0xE000;
        if (surrogate && argument[1] >= 0xDC00 && argument[1] < 0xE000) ++argument;  // one character, two units
        int code = surrogate || unit < 0x20 ? -1 : cp437CodeFor(unit);
        out[used++] = code <= 0 ? '?' : static_cast<char>(code);
    }
    out[used++] = 0;
    return used;
}
