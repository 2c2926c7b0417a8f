// Console key events and input bytes to the words BIOS int 16h function 00h
// gives for the same keys on a PC.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/byte_keys.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/win32/key_events.h"

// The control key state's bits as Windows itself names them, not as the
// platform's header copies them: a wrong bit there must show here.
#include <windows.h>

namespace {

// The table's entries are built from the Windows macros, so a wrong value in the platform header's
// own copies makes a row fail instead of cancelling itself out.
constexpr uint32_t CAPS_LOCK_ON = CAPSLOCK_ON;
constexpr uint32_t NUM_LOCK_ON = NUMLOCK_ON;

// One console event and the word expected for it. The key's initialisers run: pressed or released,
// virtual key code, scan code, UTF-16 character, control key state.
struct KeyCase {
    const char* what;
    ConsoleKey key;
    // Scan code in the high byte, character in the low one: 0x1071 is scan code 0x10 with 'q',
    // 0x71. NO_WORD marks events that must yield no keystroke.
    KeystrokeWord word;
};

// The expected high byte is not always the event's scan code: Alt-1 arrives with 0x02 and must
// give 0x78, Shift-F1 turns 0x3B into 0x54. The low byte is the CP437 character, so U+00FC becomes
// 0x81. Right Alt by itself counts as Alt and yields character 0, while right Alt together with
// left Ctrl is AltGr and keeps its character.
const KeyCase KEY_CASES[] = {
    {"q", {true, 'Q', 0x10, u'q', 0}, 0x1071},
    {"Shift-q", {true, 'Q', 0x10, u'Q', SHIFT_PRESSED}, 0x1051},
    {"q with Caps Lock", {true, 'Q', 0x10, u'Q', CAPS_LOCK_ON}, 0x1051},
    {"5", {true, '5', 0x06, u'5', 0}, 0x0635},
    {"Space", {true, 0x20, 0x39, u' ', 0}, 0x3920},
    {"Enter", {true, 0x0D, 0x1C, u'\r', 0}, 0x1C0D},
    {"keypad Enter", {true, 0x0D, 0x1C, u'\r', ENHANCED_KEY}, 0x1C0D},
    {"Ctrl-Enter", {true, 0x0D, 0x1C, u'\n', LEFT_CTRL_PRESSED}, 0x1C0A},
    {"Esc", {true, 0x1B, 0x01, 0x1B, 0}, 0x011B},
    {"Backspace", {true, 0x08, 0x0E, u'\b', 0}, 0x0E08},
    {"Tab", {true, 0x09, 0x0F, u'\t', 0}, 0x0F09},
    {"Shift-Tab", {true, 0x09, 0x0F, u'\t', SHIFT_PRESSED}, 0x0F00},
    {"Ctrl-C", {true, 'C', 0x2E, 0x03, LEFT_CTRL_PRESSED}, 0x2E03},
    {"right Ctrl-C", {true, 'C', 0x2E, 0x03, RIGHT_CTRL_PRESSED}, 0x2E03},
    {"Alt-X", {true, 'X', 0x2D, u'x', LEFT_ALT_PRESSED}, 0x2D00},
    {"right Alt-X on a US layout", {true, 'X', 0x2D, u'x', RIGHT_ALT_PRESSED}, 0x2D00},
    {"Alt-1", {true, '1', 0x02, u'1', LEFT_ALT_PRESSED}, 0x7800},
    {"F1", {true, 0x70, 0x3B, 0, 0}, 0x3B00},
    {"Shift-F1", {true, 0x70, 0x3B, 0, SHIFT_PRESSED}, 0x5400},
    {"F11: function 00h has none", {true, 0x7A, 0x57, 0, 0}, NO_WORD},
    {"gray Home", {true, 0x24, 0x47, 0, ENHANCED_KEY}, 0x4700},
    {"Shift and gray Home: no digit, unlike the keypad's", {true, 0x24, 0x47, 0, SHIFT_PRESSED | ENHANCED_KEY}, 0x4700},
    {"keypad Home, Num Lock off", {true, 0x24, 0x47, 0, 0}, 0x4700},
    {"keypad 7, Num Lock on", {true, 0x67, 0x47, u'7', NUM_LOCK_ON}, 0x4737},
    {"keypad /", {true, 0x6F, 0x35, u'/', ENHANCED_KEY}, 0x352F},
    {"keypad *", {true, 0x6A, 0x37, u'*', 0}, 0x372A},
    {"gray Ctrl-Up: function 00h has none", {true, 0x26, 0x48, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED}, NO_WORD},
    {"AltGr-q on a German layout is @", {true, 'Q', 0x10, u'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED}, 0x1040},
    {"the German layout's u umlaut", {true, 0xBA, 0x1A, u'\u00FC', 0}, 0x1A81},
    {"a character CP437 has not", {true, 'E', 0x12, u'\u20AC', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED}, NO_WORD},
    {"Alt and keypad digits, released: the character, scan code 0", {false, 0x12, 0x38, u'\u00E9', 0}, 0x0082},
    {"Alt and a keypad digit, held", {true, 0x61, 0x4F, 0, LEFT_ALT_PRESSED | NUM_LOCK_ON}, NO_WORD},
    {"Alt released alone", {false, 0x12, 0x38, 0, 0}, NO_WORD},
    {"a key's release", {false, 'Q', 0x10, u'q', 0}, NO_WORD},
    {"Shift alone", {true, 0x10, 0x2A, 0, SHIFT_PRESSED}, NO_WORD},
    {"Ctrl alone", {true, 0x11, 0x1D, 0, LEFT_CTRL_PRESSED}, NO_WORD},
    {"Caps Lock", {true, 0x14, 0x3A, 0, CAPS_LOCK_ON}, NO_WORD},
    {"a Windows key", {true, 0x5B, 0x5B, 0, ENHANCED_KEY}, NO_WORD},
    {"Ctrl-Break: the BIOS's empty word is no key", {true, 0x03, 0x46, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY}, NO_WORD},
};

TEST(ConsoleKeys, EachEventGivesTheBiosWord) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row by its
    // label.
    for (const KeyCase& c : KEY_CASES) EXPECT_EQ(consoleKeyWord(c.key), c.word) << c.what;
}

// Feeds the bytes through a single ByteKeys, because a byte's meaning can depend on the one
// before. In "q\r\nx" the CR gives 0x1C0D and the LF after it gives NO_WORD, leaving three words
// for four bytes. A new ByteKeys for each call keeps a CR that ends one case from affecting the
// next.
std::vector<KeystrokeWord> wordsOf(const std::string& bytes) {
    ByteKeys keys;
    std::vector<KeystrokeWord> words;
    for (char b : bytes) {
        // Plain char may be signed; the cast keeps bytes such as 0x82 in the range 0x80 to 0xFF.
        KeystrokeWord word = byteKeyWord(keys, static_cast<uint8_t>(b));
        // Bytes without a key leave no gap, so a byte swallowed by mistake shows up as a shorter
        // list.
        if (word != NO_WORD) words.push_back(word);
    }
    return words;
}

TEST(ByteKeys, BytesAreTheKeysThatTypeThem) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<KeystrokeWord> words;
    };
    const Case cases[] = {
        {"typed text", "c5 A!", {0x2E63, 0x0635, 0x3920, 0x1E41, 0x0221}},
        {"CR LF is one Enter", "q\r\nx", {0x1071, 0x1C0D, 0x2D78}},
        {"a lone LF or CR is Enter", "\n\r\r", {0x1C0D, 0x1C0D, 0x1C0D}},
        {"LF CR is two", "\n\r", {0x1C0D, 0x1C0D}},
        {"DEL is Backspace, BS Ctrl-H", "\x7f\b", {0x0E08, 0x2308}},
        {"ESC and Tab", "\x1b\t", {0x011B, 0x0F09}},
        {"Ctrl-C and Ctrl-Z", "\x03\x1a", {0x2E03, 0x2C1A}},
        {"control bytes of the punctuation keys",
         std::string("\x1c\x1d\x1e\x1f\x00", 5),
         {0x2B1C, 0x1B1D, 0x071E, 0x0C1F, 0x0300}},
        {"CP437 bytes, as typed with Alt and the keypad", "\x82\xdb", {0x0082, 0x00DB}},
        {"the upper half's edges", "\x80\xff\x7f", {0x0080, 0x00FF, 0x0E08}},
    };
    for (const Case& c : cases) EXPECT_EQ(wordsOf(c.bytes), c.words) << c.what;
}

}  // namespace
