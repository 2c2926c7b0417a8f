// Terminal input bytes, through termkey, to BIOS keystroke words.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "batch/key_codes.h"
#include "platform/host/key_reader.h"
#include "platform/host/keyboard_map.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc_keyboard.h"

namespace {

constexpr int DROPPED = -1;  // function 00h gives no word for the key

constexpr TerminalKeyboard XTERM = {0x7F, false, false};

std::string visible(const std::string& bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        char code[8];
        snprintf(code, sizeof code, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
        shown += code;
    }
    return shown;
}

// Every key the reader makes of bytes that come at once.
std::vector<TermKeyKey> keysOfBytes(const std::string& bytes, const char* term, bool rawBytes) {
    KeyReader reader;
    EXPECT_TRUE(startKeyReader(reader, term, rawBytes));
    std::vector<TermKeyKey> keys;
    if (!reader.termkey) return keys;
    addInput(reader, bytes.data(), bytes.size());
    bool noMoreComing = false;
    for (;;) {
        TermKeyKey key;
        KeyRead read = nextKey(reader, noMoreComing, &key);
        if (read == KeyRead::EMPTY) break;
        if (read == KeyRead::PARTIAL) {
            // Nothing more comes: what is there must now be taken as it stands.
            if (noMoreComing) {
                ADD_FAILURE() << "still waiting for more bytes at the input's end: " << visible(bytes);
                break;
            }
            noMoreComing = true;
        }
        if (read == KeyRead::KEY) keys.push_back(key);
    }
    stopKeyReader(reader);
    return keys;
}

// The one key the reader makes of bytes, as a word, or DROPPED.
int wordOfBytes(const std::string& bytes, const char* term = "xterm", TerminalKeyboard terminal = XTERM) {
    std::vector<TermKeyKey> keys = keysOfBytes(bytes, term, terminal.rawBytes);
    EXPECT_EQ(keys.size(), 1u) << "bytes make no key, or more than one";
    if (keys.empty()) return DROPPED;
    std::optional<KeystrokeWord> word = biosWordFor(keys[0], terminal);
    return word ? *word : DROPPED;
}

struct KeyCase {
    const char* bytes;
    int word;
    const char* key;
};

std::string hex(int word) {
    if (word == DROPPED) return "dropped";
    char text[8];
    snprintf(text, sizeof text, "%04X", word);
    return text;
}

// The words of every key the reader makes of bytes that come at once.
std::string wordsOfBytes(const std::string& bytes, bool rawBytes = false) {
    TerminalKeyboard terminal = {0x7F, false, rawBytes};
    std::string words;
    for (const TermKeyKey& key : keysOfBytes(bytes, "xterm", rawBytes)) {
        std::optional<KeystrokeWord> word = biosWordFor(key, terminal);
        words += hex(word ? *word : DROPPED) + " ";
    }
    return words;
}

void checkAll(const std::initializer_list<KeyCase>& cases, const char* term = "xterm",
              TerminalKeyboard terminal = XTERM) {
    for (const KeyCase& c : cases) {
        EXPECT_EQ(hex(wordOfBytes(c.bytes, term, terminal)), hex(c.word)) << c.key;
    }
}

TEST(KeyboardMap, LettersPlainShiftedCtrlAndAlt) {
    checkAll({
        {"a", 0x1E61, "a"},
        {"A", 0x1E41, "A"},
        {"\x01", 0x1E01, "Ctrl-A"},
        {"\x1b"
         "a",
         0x1E00, "Alt-A"},
        {"\x1b"
         "A",
         0x1E00, "Alt-Shift-A"},
        {"q", 0x1071, "q"},
        {"Q", 0x1051, "Q"},
        {"\x11", 0x1011, "Ctrl-Q"},
        {"z", 0x2C7A, "z"},
        {"Z", 0x2C5A, "Z"},
        {"\x1a", 0x2C1A, "Ctrl-Z"},
        {"m", 0x326D, "m"},
        {"p", 0x1970, "p"},
        {"l", 0x266C, "l"},
        {"\x03", 0x2E03, "Ctrl-C"},
        {"\x1b\x03", 0x2E00, "Ctrl-Alt-C: Alt wins"},
    });
}

TEST(KeyboardMap, DigitsAndPunctuationWithTheirScanCodes) {
    checkAll({
        {"1", 0x0231, "1"},
        {"9", 0x0A39, "9"},
        {"0", 0x0B30, "0"},
        {"!", 0x0221, "!"},
        {"@", 0x0340, "@"},
        {"#", 0x0423, "#"},
        {"^", 0x075E, "^"},
        {"(", 0x0A28, "("},
        {")", 0x0B29, ")"},
        {"-", 0x0C2D, "-"},
        {"_", 0x0C5F, "_"},
        {"=", 0x0D3D, "="},
        {"+", 0x0D2B, "+"},
        {"[", 0x1A5B, "["},
        {"{", 0x1A7B, "{"},
        {"]", 0x1B5D, "]"},
        {"}", 0x1B7D, "}"},
        {";", 0x273B, ";"},
        {":", 0x273A, ":"},
        {"'", 0x2827, "'"},
        {"\"", 0x2822, "\""},
        {"`", 0x2960, "`"},
        {"~", 0x297E, "~"},
        {"\\", 0x2B5C, "\\"},
        {"|", 0x2B7C, "|"},
        {",", 0x332C, ","},
        {"<", 0x333C, "<"},
        {".", 0x342E, "."},
        {">", 0x343E, ">"},
        {"/", 0x352F, "/"},
        {"?", 0x353F, "?"},
        {" ", 0x3920, "Space"},
        {"\x1e", 0x071E, "Ctrl-6"},
        {"\x1f", 0x0C1F, "Ctrl--"},
        {"\x1c", 0x2B1C, "Ctrl-\\"},
        {"\x1d", 0x1B1D, "Ctrl-]"},
        {"\x1b[50;5u", 0x0300, "Ctrl-2, CSI u"},
        {"\x1b"
         "1",
         0x7800, "Alt-1"},
        {"\x1b"
         "0",
         0x8100, "Alt-0"},
        {"\x1b!", 0x7800, "Alt-Shift-1"},
        {"\x1b-", 0x8200, "Alt--"},
        {"\x1b=", 0x8300, "Alt-="},
        {"\x1b;", DROPPED, "Alt-; (fill-in F0)"},
        {"\x1b,", DROPPED, "Alt-,"},
        {"\x1b[51;5u", DROPPED, "Ctrl-3 makes no keystroke"},
    });
}

TEST(KeyboardMap, EditingKeys) {
    checkAll({
        {"\r", 0x1C0D, "Enter"},
        {"\t", 0x0F09, "Tab"},
        {"\x1b[Z", 0x0F00, "Shift-Tab"},
        {"\x1b", 0x011B, "lone Esc"},
        {"\x7f", 0x0E08, "Backspace (erase DEL)"},
        {"\x08", 0x2308, "Ctrl-H"},
        {"\n", 0x240A, "Ctrl-J"},
        {"\x1b\x1b", DROPPED, "Alt-Esc"},
        {"\x1b\x7f", DROPPED, "Alt-Backspace"},
        {"\x1b\r", DROPPED, "Alt-Enter"},
        {"\x1bOM", 0x1C0D, "keypad Enter"},
    });
    EXPECT_EQ(hex(wordOfBytes(std::string(1, '\0'))), hex(0x3920)) << "Ctrl-Space";
}

TEST(KeyboardMap, FunctionKeys) {
    checkAll({
        {"\x1bOP", 0x3B00, "F1"},
        {"\x1bOS", 0x3E00, "F4"},
        {"\x1b[15~", 0x3F00, "F5"},
        {"\x1b[21~", 0x4400, "F10"},
        {"\x1b[23~", DROPPED, "F11"},
        {"\x1b[24~", DROPPED, "F12"},
        {"\x1b[1;2P", 0x5400, "Shift-F1"},
        {"\x1b[21;2~", 0x5D00, "Shift-F10"},
        {"\x1b[1;5P", 0x5E00, "Ctrl-F1"},
        {"\x1b[15;5~", 0x6200, "Ctrl-F5"},
        {"\x1b[1;6Q", 0x5F00, "Ctrl-Shift-F2"},
        {"\x1b[1;3P", 0x6800, "Alt-F1"},
        {"\x1b[21;3~", 0x7100, "Alt-F10"},
        {"\x1b[24;5~", DROPPED, "Ctrl-F12"},
        {"\x1b[11~", 0x3B00, "F1, VT220 form"},
    });
}

TEST(KeyboardMap, CursorKeysAsFunction00hGivesThem) {
    checkAll({
        {"\x1b[A", 0x4800, "Up"},
        {"\x1bOA", 0x4800, "Up, application mode"},
        {"\x1b[B", 0x5000, "Down"},
        {"\x1b[C", 0x4D00, "Right"},
        {"\x1b[D", 0x4B00, "Left"},
        {"\x1b[H", 0x4700, "Home"},
        {"\x1bOH", 0x4700, "Home, application mode"},
        {"\x1b[1~", 0x4700, "Home, VT220 Find"},
        {"\x1b[F", 0x4F00, "End"},
        {"\x1b[4~", 0x4F00, "End, VT220 Select"},
        {"\x1b[5~", 0x4900, "PgUp"},
        {"\x1b[6~", 0x5100, "PgDn"},
        {"\x1b[2~", 0x5200, "Ins"},
        {"\x1b[3~", 0x5300, "Del"},
        {"\x1b[1;2A", 0x4800, "Shift-Up"},
        {"\x1b[1;5D", 0x7300, "Ctrl-Left"},
        {"\x1b[1;5C", 0x7400, "Ctrl-Right"},
        {"\x1b[1;5H", 0x7700, "Ctrl-Home"},
        {"\x1b[1;5F", 0x7500, "Ctrl-End"},
        {"\x1b[5;5~", 0x8400, "Ctrl-PgUp"},
        {"\x1b[6;5~", 0x7600, "Ctrl-PgDn"},
        {"\x1b[1;5A", DROPPED, "Ctrl-Up"},
        {"\x1b[1;5B", DROPPED, "Ctrl-Down"},
        {"\x1b[3;5~", DROPPED, "Ctrl-Del"},
        {"\x1b[1;3A", DROPPED, "Alt-Up"},
        {"\x1b[2;3~", DROPPED, "Alt-Ins"},
        {"\x1bOp", 0x5230, "keypad 0, application mode"},
        {"\x1bOw", 0x4737, "keypad 7"},
        {"\x1bOo", 0x352F, "keypad /"},
        {"\x1bOk", 0x4E2B, "keypad +"},
        {"\x1b[E", DROPPED, "keypad 5 without Num Lock"},
        {"\x1b[1;2E", DROPPED, "Shift and keypad 5 without Num Lock: the fill-in all the same"},
    });
}

TEST(KeyboardMap, CharactersBeyondTheUsLayoutComeAsAltKeypadCodes) {
    checkAll({
        {"\xc3\xa9", 0x0082, "e acute"},
        {"\xc3\xbc", 0x0081, "u umlaut"},
        {"\xc3\x9f", 0x00E1, "sharp s"},
        {"\xe2\x89\xa1", 0x00F0, "identical to: F0 with scan code 0 passes"},
        {"\xe2\x98\xba", 0x0001, "smiley"},
        {"\xe2\x82\xac", 0x0000, "euro sign, not in CP437"},
        {"\xc2\xa0", 0x00FF, "no-break space"},
    });
}

TEST(KeyboardMap, TerminalSettingsDecideBackspaceAndLineFeed) {
    TerminalKeyboard eraseIsCtrlH = {0x08, false, false};
    checkAll({{"\x08", 0x0E08, "Backspace (erase ^H)"}, {"\x7f", 0x2308, "Ctrl-H"}}, "xterm", eraseIsCtrlH);
    TerminalKeyboard text = {0x7F, true, false};
    checkAll({{"\n", 0x1C0D, "line feed of a text stream"}, {"\r", 0x1C0D, "Enter"}, {"\x1b\n", 0x2400, "Alt-J"}},
             "xterm", text);
    TerminalKeyboard rawBytes = {0x7F, false, true};
    checkAll({{"\x82", 0x0082, "CP437 e acute"},
              {"\xe1", 0x00E1, "CP437 sharp s"},
              {"\x99", 0x0099, "C1 byte"},
              {"\xff", 0x00FF, "FF"},
              {"a", 0x1E61, "a"}},
             "xterm", rawBytes);
}

TEST(KeyboardMap, TerminfoOfOtherTerminals) {
    // vt100 names ^H as its Backspace and linux ^Z as Suspend; the terminal's
    // own erase character decides instead.
    checkAll({{"\x08", 0x2308, "Ctrl-H"}, {"\x7f", 0x0E08, "Backspace"}, {"\x1bOP", 0x3B00, "F1"}}, "vt100");
    checkAll({{"\x1a", 0x2C1A, "Ctrl-Z"},
              {"\x1b[[A", 0x3B00, "F1"},
              {"\x1b[[E", 0x3F00, "F5"},
              {"\x1b[1~", 0x4700, "Home"},
              {"\x1b[4~", 0x4F00, "End"}},
             "linux");
    checkAll({{"\x1b[A", 0x4800, "Up"}, {"\x1bOP", 0x3B00, "F1"}, {"\x1b[1;2P", 0x5400, "Shift-F1"}}, "dumb");
    // rxvt's shifted keys end in '$', which a CSI never does: known by name.
    checkAll({{"\x1b[3$", 0x5300, "Shift-Del"}, {"\x1b[7$", 0x4700, "Shift-Home"}}, "rxvt");
}

// Bytes of the shapes termkey misreads (it reads outside its tables) come
// from pastes, terminals' answers and line noise, never from a key: they
// make no key, and the keys around them stay what they are.
TEST(KeyReader, MalformedSequencesAreDroppedWhole) {
    const char* const sequences[] = {
        "\x1b[ Z",
        "\x1b[1;2 A",
        "\x1b[ A",
        "\x1b[1 $~",
        "\x9b(Z",
        "\x9b A",
        "\x1b\x9b(Z",
        "\x1b[?A",
        "\x1b[<A",
        "\x1b[>1;2c",
        "\x1b[?1;2$y",
        "\x1b[9999999999999999999u",
        "\x1b[1;9999999999999999999A",
        "\x1b[1\x1b[ Z",
        "\x1b[\x82Z",
        "\x1b[M !!",
        "\x1b[1;2M!!!",
        "\x1b[<0;10;20M",
        "\x90"
        "abc\x9c",
        "\x1bPab\x1b\\",
        "\x9d"
        "0;x\x9c",
        // termkey 0.22 writes past its 16 parameters, and reads before its
        // table for a CSI u without a character.
        "\x1b[;;;;;;;;;;;;;;;;1~",
        "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1A",
        "\x1b[;2u",
        "\x1b[u",
        "\x9b:5u",
        // ... and for a CSI ~ without its key, or a CSI 27 ~ without its character.
        "\x1b[~",
        "\x1b[;5~",
        "\x1b[27;3~",
        "\x1b[27;3;~",
        "\x1b[27~",
        "\x9b"
        "27;5~",
    };
    for (bool rawBytes : {false, true}) {
        for (const char* bytes : sequences) {
            EXPECT_EQ(wordsOfBytes(std::string("a") + bytes + "q", rawBytes), "1E61 1071 ")
                << visible(bytes) << (rawBytes ? ", raw bytes" : ", UTF-8");
        }
    }
}

// Where the reader cuts: each shape's last byte, the longest sequence and
// number it still takes, and what follows a cut read as keys of its own.
TEST(KeyReader, SequencesAreCutWhereTheirShapesEnd) {
    const std::string colons62(62, ':'), colons63(63, ':');
    auto repeated = [](const std::string& text, int times) {
        std::string all;
        while (times-- > 0) all += text;
        return all;
    };
    struct Case {
        std::string bytes;
        std::string words;
        const char* what;
    };
    const Case cases[] = {
        {"\x1b[@q", "dropped 1071 ", "@ ends a sequence"},
        {"\x1b[\x7fq", "dropped 1071 ", "DEL ends a sequence"},
        {"\x1b[" + colons62 + "Aq", "4800 1071 ", "a sequence of 65 bytes is taken whole"},
        {"\x1b[" + colons63 + "Aq", "dropped " + repeated("273A ", 63) + "1E41 1071 ",
         "one of 66 bytes is taken apart"},
        {"\x1b[1;000000005D", "7300 ", "a number of nine digits"},
        {"\x1b[00001;000005D", "7300 ", "digits counted per number"},
        {"\x1b[1:2A", "4800 ", "colons between parts of a number"},
        {"\x1b[1\x1b[A", "4800 ", "an Esc breaks a sequence off and starts its own"},
        {"\x1b[32;10;5Mqqq", "1071 1071 1071 ", "a mouse report with three numbers carries no raw bytes"},
        {"q\x1b[Ma", "1071 1E61 ", "an old-style mouse report cut by the input's end"},
        {"\x1b[97;5u\x1b[9u", "1E01 0F09 ", "CSI u with a character"},
        {"\x1bO1", "1800 0231 ", "SS3 takes a final byte only"},
        {"\x1bO\x1b[A", "1800 4800 ", "SS3 takes no Esc"},
        {"\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1bz", "2C00 ", "Escs beyond eight: Alt stays"},
        {"\xc3\xc3\xa9", "0000 0082 ", "a lead byte is no continuation"},
        // Each lead byte at the edges of its length takes that many bytes
        // and no more: what follows is a key of its own.
        {"\xbf\xbfq", "0000 0000 1071 ", "BFh leads nothing"},
        {"\xc0\x80q", "0000 1071 ", "C0h leads two"},
        {"\xdf\xbf\xbfq", "0000 0000 1071 ", "DFh leads two"},
        {"\xe0\xa0\x80q", "0000 1071 ", "E0h leads three"},
        {"\xef\xbf\xbd\xbfq", "0000 0000 1071 ", "EFh leads three"},
        {"\xf0\x90\x80\x80q", "0000 1071 ", "F0h leads four"},
        {"\xf7\xbf\xbf\xbf\xbfq", "0000 0000 1071 ", "F7h leads four"},
        {"\xf8\x88\x80\x80\x80q", "0000 1071 ", "F8h leads five"},
        {"\xfb\xbf\xbf\xbf\xbf\xbfq", "0000 0000 1071 ", "FBh leads five"},
        {"\xfc\x84\x80\x80\x80\x80q", "0000 1071 ", "FCh leads six"},
        {"\xfd\xbf\xbf\xbf\xbf\xbf\xbfq", "0000 0000 1071 ", "FDh leads six"},
        {"\xfe\xbfq", "0000 0000 1071 ", "FEh leads nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(wordsOfBytes(c.bytes), c.words) << c.what << ": " << visible(c.bytes);
}

// Bytes that cannot become a key however many follow are taken at once: a
// broken character before another, a string longer than any key.
TEST(KeyReader, NothingWaitsForBytesThatCannotFinishAKey) {
    const std::string cases[] = {"\xe2\x94q", "\x1bP" + std::string(1100, 'x'), "\x90" + std::string(1100, 'x')};
    for (const std::string& bytes : cases) {
        KeyReader reader;
        ASSERT_TRUE(startKeyReader(reader, "xterm", false));
        addInput(reader, bytes.data(), bytes.size());
        TermKeyKey key;
        size_t keys = 0;
        while (nextKey(reader, false, &key) == KeyRead::KEY) ++keys;
        stopKeyReader(reader);
        EXPECT_GE(keys, 2u) << visible(bytes.substr(0, 8));
    }
}

// A character whose last byte has come is a key at once, whatever may
// follow: each lead byte at the edges of its length.
TEST(KeyReader, ACharacterIsAKeyOnceItsLastByteHasCome) {
    const std::string characters[] = {
        "\x7f",
        "\xbf",
        "\xc0\x80",
        "\xdf\xbf",
        "\xe0\xa0\x80",
        "\xef\xbf\xbd",
        "\xf0\x90\x80\x80",
        "\xf7\xbf\xbf\xbf",
        "\xf8\x88\x80\x80\x80",
        "\xfb\xbf\xbf\xbf\xbf",
        "\xfc\x84\x80\x80\x80\x80",
        "\xfd\xbf\xbf\xbf\xbf\xbf",
        "\xfe",
        "\xff",
    };
    for (const std::string& bytes : characters) {
        KeyReader reader;
        ASSERT_TRUE(startKeyReader(reader, "xterm", false));
        addInput(reader, bytes.data(), bytes.size());
        TermKeyKey key;
        EXPECT_EQ(nextKey(reader, false, &key), KeyRead::KEY) << visible(bytes);
        stopKeyReader(reader);
    }
}

// DGSET names keys by character; its codes must be the keys this keyboard
// gives for the same characters, all 36 of them.
TEST(KeyCodes, DgsetsCodesAreTheKeysTheKeyboardMapGives) {
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
        int typed = wordOfBytes(std::string(1, c));
        ASSERT_NE(typed, DROPPED) << c;
        bool letter = c >= 'A' && c <= 'Z';
        char lower = letter ? static_cast<char>(c + 0x20) : c;
        EXPECT_EQ(hex(scanCodeOf(c) << 8), hex(typed & 0xFF00)) << c;
        EXPECT_EQ(hex(scanCodeOf(lower) << 8), hex(typed & 0xFF00)) << lower;
        // With Caps Lock on a letter key types its capital, as Shift does.
        EXPECT_EQ(hex(capitalLetterWord(c)), hex(letter ? typed : 0)) << c;
        EXPECT_EQ(hex(capitalLetterWord(lower)), hex(letter ? typed : 0)) << lower;
        // Alt with the key: the scan code alone, the digits' moved up by 76h.
        EXPECT_EQ(hex(wordOfBytes(std::string("\x1b") + lower)), hex((scanCodeOf(c) + (letter ? 0 : 0x76)) << 8))
            << "Alt " << c;
    }
    EXPECT_EQ(scanCodeOf('!'), 0);
    EXPECT_EQ(capitalLetterWord('@'), 0);
}

// A key's bytes may come in several reads; a character's UTF-8 bytes may
// hold 9Bh, the 8-bit CSI, without being one.
TEST(KeyReader, KeysWholeAcrossReads) {
    KeyReader reader;
    ASSERT_TRUE(startKeyReader(reader, "xterm", false));
    std::vector<int> words;
    for (const char* piece : {"\x1b", "[1;", "5D", "\xe2\x9b", "\x84", "\x1bO", "P"}) {
        addInput(reader, piece, strlen(piece));
        TermKeyKey key;
        while (nextKey(reader, false, &key) == KeyRead::KEY) {
            std::optional<KeystrokeWord> word = biosWordFor(key, XTERM);
            words.push_back(word ? *word : DROPPED);
        }
    }
    stopKeyReader(reader);
    EXPECT_EQ(words, (std::vector<int>{0x7300, 0x0000, 0x3B00})) << "Ctrl-Left, a snowman, F1";
}

// The keypad's keys as termkey names them, with modifiers no terminal here
// sends for them: each is its PC key (slash and Enter the gray ones), and
// Shift turns round what Num Lock gives the digits.
TEST(KeyboardMap, KeypadKeysWithModifiers) {
    struct Case {
        TermKeySym sym;
        int modifiers;
        int word;
        const char* key;
    };
    const Case cases[] = {
        {TERMKEY_SYM_KPDIV, TERMKEY_KEYMOD_SHIFT, 0x352F, "Shift and keypad /: still a slash, unlike the main block's"},
        {TERMKEY_SYM_KPDIV, 0, 0x352F, "keypad /"},
        {TERMKEY_SYM_KPENTER, TERMKEY_KEYMOD_CTRL, 0x1C0A, "Ctrl and keypad Enter"},
        {TERMKEY_SYM_KP7, 0, 0x4737, "keypad 7, Num Lock on"},
        {TERMKEY_SYM_KP7, TERMKEY_KEYMOD_SHIFT, 0x4700, "Shift and keypad 7, Num Lock on: Home"},
        {TERMKEY_SYM_KP5, TERMKEY_KEYMOD_SHIFT, DROPPED, "Shift and keypad 5, Num Lock on: the fill-in"},
        {TERMKEY_SYM_BEGIN, TERMKEY_KEYMOD_SHIFT, DROPPED, "Shift and keypad 5, Num Lock off: the fill-in"},
        {TERMKEY_SYM_KPMULT, TERMKEY_KEYMOD_SHIFT, 0x372A, "Shift and keypad *"},
    };
    for (const Case& c : cases) {
        TermKeyKey key = {};
        key.type = TERMKEY_TYPE_KEYSYM;
        key.code.sym = c.sym;
        key.modifiers = c.modifiers;
        std::optional<KeystrokeWord> word = biosWordFor(key, XTERM);
        EXPECT_EQ(hex(word ? *word : DROPPED), hex(c.word)) << c.key;
    }
}

// termkey misreading a sequence may hand over any bytes as a key.
TEST(KeyboardMap, GarbageKeyDataIsNoKey) {
    TermKeyKey key;
    memset(&key, 0x9D, sizeof key);
    EXPECT_FALSE(biosWordFor(key, XTERM));
    int type = TERMKEY_TYPE_KEYSYM;
    memcpy(&key.type, &type, sizeof type);
    EXPECT_FALSE(biosWordFor(key, XTERM));
}

TEST(KeyboardMap, OldStyleWords) {
    struct Case {
        KeystrokeWord extended;
        int old;
    };
    const Case cases[] = {
        {0x1E61, 0x1E61}, {0x48E0, 0x4800},  {0x73E0, 0x7300}, {0x8DE0, DROPPED}, {0x8500, DROPPED},
        {0x8400, 0x8400}, {0x1AF0, DROPPED}, {0x00F0, 0x00F0}, {0x00E0, 0x00E0},  {0xE00D, 0x1C0D},
        {0xE00A, 0x1C0A}, {0xE02F, 0x352F},  {0x0000, 0x0000}, {0xFFFF, DROPPED},
    };
    for (const Case& c : cases) {
        KeystrokeWord old = oldStyleWord(c.extended);
        EXPECT_EQ(hex(old != NO_WORD ? old : DROPPED), hex(c.old)) << hex(c.extended);
    }
}

// The system's own IBM437 conversion is the yardstick for 80h-FFh.
TEST(Cp437, UpperHalfAgreesWithIconv) {
    iconv_t convert = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
    for (int code = 0x80; code < 0x100; ++code) {
        char in = static_cast<char>(code);
        char32_t out = 0;
        char* inPointer = &in;
        char* outPointer = reinterpret_cast<char*>(&out);
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        ASSERT_NE(iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft), static_cast<size_t>(-1));
        EXPECT_EQ(static_cast<uint32_t>(cp437Glyph(static_cast<uint8_t>(code))), static_cast<uint32_t>(out))
            << hex(code);
    }
    iconv_close(convert);
}

TEST(Cp437, ControlCodesShowAsPcGlyphs) {
    EXPECT_EQ(cp437Glyph(0x00), U' ');
    EXPECT_EQ(cp437Glyph(0x01), U'\u263A');
    EXPECT_EQ(cp437Glyph(0x0F), U'\u263C');
    EXPECT_EQ(cp437Glyph(0x1B), U'\u2190');
    EXPECT_EQ(cp437Glyph(0x1F), U'\u25BC');
    EXPECT_EQ(cp437Glyph(0x41), U'A');
    EXPECT_EQ(cp437Glyph(0x7F), U'\u2302');
}

TEST(Cp437, EveryCodeButZeroComesBack) {
    for (int code = 1; code < 0x100; ++code) {
        EXPECT_EQ(cp437CodeFor(cp437Glyph(static_cast<uint8_t>(code))), code);
    }
    EXPECT_EQ(cp437CodeFor(U' '), 0x20);
    EXPECT_EQ(cp437CodeFor(U'\u20AC'), -1);
}

}  // namespace
