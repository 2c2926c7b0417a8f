// The page's key events against the host's terminal keys: the same key on a
// US keyboard, with the same modifiers, must give the same keystroke word,
// so the browser's KeyboardEvent.code table and the terminal's map cannot
// drift apart. And the page's text screen, as the BIOS teletype writes.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "platform/host/keyboard_map.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/web/browser_keys.h"
#include "platform/web/text_screen.h"

namespace {

constexpr TerminalKeyboard XTERM = {0x7F, false, false};

// KeyboardEvent.code of the US key that types c, and whether Shift is held
// for it (the names are the UI Events standard's, by position).
struct UsTyping {
    std::string code;
    bool shifted;
};

UsTyping usTyping(char c) {
    if (c >= 'a' && c <= 'z') return {std::string("Key") + static_cast<char>(c - 0x20), false};
    if (c >= 'A' && c <= 'Z') return {std::string("Key") + c, true};
    if (c >= '0' && c <= '9') return {std::string("Digit") + c, false};
    struct Pair {
        const char* code;
        char plain, shifted;
    };
    static const Pair PAIRS[] = {
        {"Digit1", 0, '!'},        {"Digit2", 0, '@'},         {"Digit3", 0, '#'},      {"Digit4", 0, '$'},
        {"Digit5", 0, '%'},        {"Digit6", 0, '^'},         {"Digit7", 0, '&'},      {"Digit8", 0, '*'},
        {"Digit9", 0, '('},        {"Digit0", 0, ')'},         {"Minus", '-', '_'},     {"Equal", '=', '+'},
        {"BracketLeft", '[', '{'}, {"BracketRight", ']', '}'}, {"Semicolon", ';', ':'}, {"Quote", '\'', '"'},
        {"Backquote", '`', '~'},   {"Backslash", '\\', '|'},   {"Comma", ',', '<'},     {"Period", '.', '>'},
        {"Slash", '/', '?'},       {"Space", ' ', 0},
    };
    for (const Pair& p : PAIRS) {
        if (p.plain == c) return {p.code, false};
        if (p.shifted == c) return {p.code, true};
    }
    ADD_FAILURE() << "no US key types " << c;
    return {"", false};
}

int hostWord(const TermKeyKey& key) {
    std::optional<KeystrokeWord> word = biosWordFor(key, XTERM);
    return word ? *word : NO_WORD;
}

int browserWord(const std::string& code, char32_t character, uint8_t modifiers) {
    return browserKeyWord(code.data(), code.size(), character, modifiers);
}

TermKeyKey terminalKey(TermKeyType type, int modifiers) {
    TermKeyKey key{};
    key.type = type;
    key.modifiers = modifiers;
    return key;
}

TermKeyKey characterKey(char c, int modifiers) {
    TermKeyKey key = terminalKey(TERMKEY_TYPE_UNICODE, modifiers);
    key.code.codepoint = static_cast<unsigned char>(c);
    key.utf8[0] = c;
    return key;
}

TermKeyKey symbolKey(TermKeySym sym, int modifiers) {
    TermKeyKey key = terminalKey(TERMKEY_TYPE_KEYSYM, modifiers);
    key.code.sym = sym;
    return key;
}

TermKeyKey functionKey(int number, int modifiers) {
    TermKeyKey key = terminalKey(TERMKEY_TYPE_FUNCTION, modifiers);
    key.code.number = number;
    return key;
}

struct Modifiers {
    int terminal;
    uint8_t browser;
};
const Modifiers PLAIN = {0, 0};
const Modifiers SHIFT = {TERMKEY_KEYMOD_SHIFT, BROWSER_SHIFT};
const Modifiers CTRL = {TERMKEY_KEYMOD_CTRL, BROWSER_CTRL};
const Modifiers ALT = {TERMKEY_KEYMOD_ALT, BROWSER_ALT};
const Modifiers CTRL_ALT = {TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_ALT, BROWSER_CTRL | BROWSER_ALT};

struct Named {
    const char* code;
    TermKeySym sym;
};
const Named NAMED[] = {
    {"Enter", TERMKEY_SYM_ENTER},       {"Escape", TERMKEY_SYM_ESCAPE},    {"Backspace", TERMKEY_SYM_BACKSPACE},
    {"Tab", TERMKEY_SYM_TAB},           {"Insert", TERMKEY_SYM_INSERT},    {"Delete", TERMKEY_SYM_DELETE},
    {"Home", TERMKEY_SYM_HOME},         {"End", TERMKEY_SYM_END},          {"PageUp", TERMKEY_SYM_PAGEUP},
    {"PageDown", TERMKEY_SYM_PAGEDOWN}, {"ArrowUp", TERMKEY_SYM_UP},       {"ArrowDown", TERMKEY_SYM_DOWN},
    {"ArrowLeft", TERMKEY_SYM_LEFT},    {"ArrowRight", TERMKEY_SYM_RIGHT}, {"NumpadEnter", TERMKEY_SYM_KPENTER},
};
struct Keypad {
    const char* code;
    char typed;
    TermKeySym sym;
};
const Keypad KEYPAD[] = {
    {"Numpad0", '0', TERMKEY_SYM_KP0},
    {"Numpad1", '1', TERMKEY_SYM_KP1},
    {"Numpad2", '2', TERMKEY_SYM_KP2},
    {"Numpad3", '3', TERMKEY_SYM_KP3},
    {"Numpad4", '4', TERMKEY_SYM_KP4},
    {"Numpad5", '5', TERMKEY_SYM_KP5},
    {"Numpad6", '6', TERMKEY_SYM_KP6},
    {"Numpad7", '7', TERMKEY_SYM_KP7},
    {"Numpad8", '8', TERMKEY_SYM_KP8},
    {"Numpad9", '9', TERMKEY_SYM_KP9},
    {"NumpadDecimal", '.', TERMKEY_SYM_KPPERIOD},
    {"NumpadAdd", '+', TERMKEY_SYM_KPPLUS},
    {"NumpadSubtract", '-', TERMKEY_SYM_KPMINUS},
    {"NumpadMultiply", '*', TERMKEY_SYM_KPMULT},
    {"NumpadDivide", '/', TERMKEY_SYM_KPDIV},
};
// Every code the tests here compare with the terminal's keys.
std::set<std::string> codesCompared() {
    std::set<std::string> codes;
    for (char c = 0x20; c < 0x7F; ++c) codes.insert(usTyping(c).code);
    for (const Named& key : NAMED) codes.insert(key.code);
    for (int n = 1; n <= 12; ++n) codes.insert("F" + std::to_string(n));
    for (const Keypad& key : KEYPAD) codes.insert(key.code);
    return codes;
}

}  // namespace

// Every character the US keyboard types, plain, with Ctrl, Alt or both.
TEST(BrowserKeys, TypingKeysGiveTheTerminalsWords) {
    for (char c = 0x20; c < 0x7F; ++c) {
        UsTyping typing = usTyping(c);
        for (Modifiers m : {PLAIN, CTRL, ALT, CTRL_ALT}) {
            uint8_t browser = static_cast<uint8_t>(m.browser | (typing.shifted ? BROWSER_SHIFT : 0));
            EXPECT_EQ(browserWord(typing.code, static_cast<char32_t>(c), browser),
                      hostWord(characterKey(c, m.terminal)))
                << typing.code << " typing '" << c << "' with modifiers " << m.terminal;
        }
    }
}

// A touch keyboard's inserted text: each character is the word the US key
// that types it gives, Shift held where it needs it, as a PC keyboard's.
TEST(BrowserKeys, InsertedTextGivesTheKeyboardsWords) {
    for (char c = 0x20; c < 0x7F; ++c) {
        UsTyping typing = usTyping(c);
        EXPECT_EQ(browserTextWord(static_cast<char32_t>(c)),
                  browserWord(typing.code, static_cast<char32_t>(c), typing.shifted ? BROWSER_SHIFT : 0))
            << "inserting '" << c << "'";
    }
    EXPECT_EQ(browserTextWord(U'X'), 0x2D58);
    EXPECT_EQ(browserTextWord(U'\u00E9'), 0x0082);   // no US key types it: scan code 0
    EXPECT_EQ(browserTextWord(U'\u20AC'), NO_WORD);  // not in CP437
    EXPECT_EQ(browserTextWord(U'\n'), NO_WORD);      // Enter is the key row's
    EXPECT_EQ(browserTextWord(0x7F), NO_WORD);
}

// Keys that type no character: the event's key is a name such as "Enter".
TEST(BrowserKeys, NamedKeysGiveTheTerminalsWords) {
    for (const Named& key : NAMED) {
        for (Modifiers m : {PLAIN, SHIFT, CTRL, ALT})
            EXPECT_EQ(browserWord(key.code, 0, m.browser), hostWord(symbolKey(key.sym, m.terminal)))
                << key.code << " with modifiers " << m.terminal;
    }
    for (int n = 1; n <= 12; ++n) {
        std::string code = "F" + std::to_string(n);
        for (Modifiers m : {PLAIN, SHIFT, CTRL, ALT})
            EXPECT_EQ(browserWord(code, 0, m.browser), hostWord(functionKey(n, m.terminal)))
                << code << " with modifiers " << m.terminal;
    }
}

// The keypad with Num Lock on, as a terminal's keypad in application mode
// sends it: the event's key is the character the key types.
TEST(BrowserKeys, KeypadKeysGiveTheTerminalsWords) {
    for (const Keypad& key : KEYPAD) {
        for (Modifiers m : {PLAIN, CTRL, ALT})
            EXPECT_EQ(browserWord(key.code, static_cast<char32_t>(key.typed), m.browser),
                      hostWord(symbolKey(key.sym, m.terminal)))
                << key.code << " with modifiers " << m.terminal;
    }
}

// Beyond what a terminal can send: the keys the tests above do not reach
// are named here, so a new row of the table is tested or listed on purpose.
TEST(BrowserKeys, EveryRowOfTheTableIsCompared) {
    const std::set<std::string> BEYOND_TERMINALS = {"IntlBackslash"};
    const std::set<std::string> compared = codesCompared();
    std::set<std::string> rows;
    for (size_t i = 0; i < BROWSER_KEY_COUNT; ++i) {
        EXPECT_TRUE(rows.insert(BROWSER_KEYS[i].code).second) << BROWSER_KEYS[i].code << " twice";
        if (!BEYOND_TERMINALS.count(BROWSER_KEYS[i].code)) {
            EXPECT_TRUE(compared.count(BROWSER_KEYS[i].code)) << BROWSER_KEYS[i].code << " compared with nothing";
        }
    }
}

// The user's layout: the character the event types counts, at the key's
// place; AltGr types one; a character CP437 lacks gives no word.
TEST(BrowserKeys, TheLayoutsCharacterCounts) {
    struct Case {
        const char* code;
        char32_t character;
        uint8_t modifiers;
        int word;
    };
    const Case CASES[] = {
        {"KeyQ", U'a', 0, 0x1061},                                               // French AZERTY: a where Q is
        {"KeyA", U'A', 0, 0x1E41},                                               // Caps Lock on
        {"Semicolon", U'\u00F6', 0, 0x2794},                                     // German: ö where ; is
        {"KeyQ", U'@', BROWSER_CTRL | BROWSER_ALT | BROWSER_ALT_GRAPH, 0x1040},  // German AltGr+Q
        {"KeyE", U'\u20AC', BROWSER_ALT_GRAPH, NO_WORD},                         // the euro sign: not in CP437
        {"", U'\u00E9', 0, 0x0082},                                              // an input method's é: scan code 0
        {"", U'\u00E9', BROWSER_ALT, NO_WORD},
        {"IntlBackslash", U'<', 0, 0x563C},                        // the 102-key extra key
        {"Numpad7", 0, 0, 0x4700},                                 // Num Lock off: Home
        {"Numpad7", U'7', BROWSER_SHIFT, 0x4737},                  // ... Shift types the digit
        {"Numpad7", 0, BROWSER_SHIFT | BROWSER_NUM_LOCK, 0x4700},  // Num Lock on: Shift gives Home
        {"Home", 0, BROWSER_SHIFT | BROWSER_NUM_LOCK, 0x4700},     // the gray Home knows no Num Lock
        {"ShiftLeft", 0, BROWSER_SHIFT, NO_WORD},
        {"CapsLock", 0, 0, NO_WORD},
        {"NoSuchCode", 0, 0, NO_WORD},
    };
    for (const Case& c : CASES)
        EXPECT_EQ(browserWord(c.code, c.character, c.modifiers), c.word)
            << c.code << " typing U+" << std::hex << static_cast<uint32_t>(c.character);
}

namespace {

std::string row(const TextScreen& screen, int r) {
    std::string text(reinterpret_cast<const char*>(screen.cells[r]), SCREEN_COLUMNS);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void write(TextScreen& screen, const std::string& text) { screenWrite(screen, text.data(), text.size()); }

}  // namespace

TEST(TextScreen, WritesAsTheTeletype) {
    TextScreen screen{};
    screenClear(screen);
    write(screen, "ab\bX\r\nc\a\a");
    EXPECT_EQ(row(screen, 0), "aX");
    EXPECT_EQ(row(screen, 1), "c");
    EXPECT_EQ(screen.row, 1);
    EXPECT_EQ(screen.column, 1);
    EXPECT_EQ(screen.bells, 2u);
    write(screen, "\r\b\b");  // at the left edge Backspace stays
    EXPECT_EQ(screen.column, 0);
}

// A name's bytes are all glyphs: CR, LF, BS and the bell put as cells.
TEST(TextScreen, GlyphsAreCellsEvenForTheTeletypesControls) {
    TextScreen screen{};
    screenClear(screen);
    const std::string name = "N\a\b\r\n.COM";
    write(screen, "at ");
    screenWriteGlyphs(screen, name.data(), name.size());
    EXPECT_EQ(row(screen, 0), "at " + name);
    EXPECT_EQ(screen.row, 0);
    EXPECT_EQ(screen.column, 3 + name.size());
    EXPECT_EQ(screen.bells, 0u);
}

TEST(TextScreen, WrapsAtTheLastColumnAndScrollsAtTheLastRow) {
    TextScreen screen{};
    screenClear(screen);
    write(screen, std::string(SCREEN_COLUMNS, 'w') + "x");
    EXPECT_EQ(row(screen, 0), std::string(SCREEN_COLUMNS, 'w'));
    EXPECT_EQ(row(screen, 1), "x");
    for (int i = 0; i < SCREEN_ROWS; ++i) write(screen, "\r\nline " + std::to_string(i));
    EXPECT_EQ(row(screen, 0), "line 0");
    EXPECT_EQ(row(screen, SCREEN_ROWS - 1), "line 24");
    EXPECT_EQ(screen.row, SCREEN_ROWS - 1);
}
