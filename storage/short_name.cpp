#include "short_name.h"

#if DGSETUP_DISK_IMAGES

#include "disk_layout.h"

namespace {

// CP437's upper half as Unicode.
constexpr uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The letters CP437 holds in both cases: lower, upper.
constexpr uint8_t CP437_CASE_PAIRS[][2] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},
    {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xE5, 0xE4}, {0xED, 0xE8},
};

}  // namespace

int cp437Of(uint32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    for (int i = 0; i < 128; ++i)
        if (CP437_HIGH[i] == code) return 0x80 + i;
    return -1;
}

uint8_t cp437Upper(uint8_t code) {
    if (code >= 'a' && code <= 'z') return static_cast<uint8_t>(code - 'a' + 'A');
    for (const auto& pair : CP437_CASE_PAIRS)
        if (pair[0] == code) return pair[1];
    return code;
}

uint32_t nextCharacter(const char* text, size_t length, size_t* at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(*at);
    if (lead < 0x80) {
        ++*at;
        return lead;
    }
    const size_t more = lead >= 0xF0 && lead < 0xF5   ? 3
                        : lead >= 0xE0 && lead < 0xF0 ? 2
                        : lead >= 0xC2 && lead < 0xE0 ? 1
                                                      : 0;
    uint32_t code = lead & (0x3Fu >> more);
    bool valid = more > 0;
    for (size_t k = 1; valid && k <= more; ++k) {
        valid = *at + k < length && (byte(*at + k) & 0xC0) == 0x80;
        code = code << 6 | (byte(*at + k < length ? *at + k : *at) & 0x3F);
    }
    // Overlong forms, surrogates and what lies past Unicode are no characters.
    if (valid && ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
                  (code >= 0xD800 && code < 0xE000)))
        valid = false;
    if (!valid) {
        ++*at;
        return RAW_BYTE | lead;
    }
    *at += more + 1;
    return code;
}

size_t shortNameOf(const uint8_t* entry, char (&name)[SHORT_NAME_TEXT_SIZE]) {
    size_t used = 0;
    size_t base = ENTRY_NAME_SIZE;
    while (base > 0 && entry[ENTRY_NAME + base - 1] == ' ') --base;
    for (size_t i = 0; i < base; ++i)
        name[used++] =
            static_cast<char>(i == 0 && entry[ENTRY_NAME] == ENTRY_KANJI_E5 ? ENTRY_DELETED : entry[ENTRY_NAME + i]);
    size_t extension = ENTRY_EXTENSION_SIZE;
    while (extension > 0 && entry[ENTRY_EXTENSION + extension - 1] == ' ') --extension;
    if (extension > 0) name[used++] = '.';
    for (size_t i = 0; i < extension; ++i) name[used++] = static_cast<char>(entry[ENTRY_EXTENSION + i]);
    name[used] = 0;
    return used;
}

bool shortNameMatches(const uint8_t* entry, const char* part, size_t length) {
    char name[SHORT_NAME_TEXT_SIZE];
    const size_t count = shortNameOf(entry, name);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (at >= length) return false;
        const uint32_t typed = nextCharacter(part, length, &at);
        const int code = (typed & RAW_BYTE) ? static_cast<int>(typed & 0xFF) : cp437Of(typed);
        if (code < 0 || cp437Upper(static_cast<uint8_t>(code)) != cp437Upper(static_cast<uint8_t>(name[i])))
            return false;
    }
    return at == length;
}

bool hasShortName(const uint8_t* entry, const char* elevenBytes) {
    for (size_t i = 0; i < ENTRY_SHORT_NAME_SIZE; ++i)
        if (cp437Upper(entry[ENTRY_NAME + i]) != static_cast<uint8_t>(elevenBytes[i])) return false;
    return true;
}

uint8_t shortNameChecksum(const uint8_t* entry) {
    uint8_t sum = 0;
    for (size_t i = 0; i < ENTRY_SHORT_NAME_SIZE; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[ENTRY_NAME + i]);
    return sum;
}

#endif
