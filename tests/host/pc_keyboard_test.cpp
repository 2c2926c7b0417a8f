// The terminal's key map against the PC keyboard's own table: every key a
// terminal sends, with every mix of Shift, Ctrl and Alt, gives the word the
// table has for that PC key, as int 16h function 00h passes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/key_reader.h"
#include "platform/host/keyboard_map.h"
#include "platform/pc/pc_keyboard.h"

namespace {

constexpr TerminalKeyboard XTERM = {0x7F, false, false};
constexpr int DROPPED = -1;

// What the map makes of the bytes of one key, or DROPPED; -2 when the
// bytes make no single key.
int mappedWord(const std::string& bytes) {
    KeyReader reader;
    if (!startKeyReader(reader, "xterm", false)) return -2;
    addInput(reader, bytes.data(), bytes.size());
    std::vector<TermKeyKey> keys;
    for (bool noMoreComing = false;;) {
        TermKeyKey key;
        KeyRead read = nextKey(reader, noMoreComing, &key);
        if (read == KeyRead::EMPTY) break;
        if (read == KeyRead::PARTIAL) noMoreComing = true;
        if (read == KeyRead::KEY) keys.push_back(key);
    }
    stopKeyReader(reader);
    if (keys.size() != 1) return -2;
    std::optional<KeystrokeWord> word = biosWordFor(keys[0], XTERM);
    return word ? *word : DROPPED;
}

int tableWord(uint8_t scan, bool gray, uint8_t modifiers) {
    KeystrokeWord word = oldStyleWord(pcKeyWord(scan, gray, modifiers));
    return word == NO_WORD ? DROPPED : word;
}

std::string hex(int word) {
    if (word == DROPPED) return "dropped";
    if (word < 0) return "no single key";
    char text[16];
    snprintf(text, sizeof text, "%04X", word);
    return text;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int xtermParameter(uint8_t modifiers) {
    return 1 + ((modifiers & PC_SHIFT) ? 1 : 0) + ((modifiers & PC_ALT) ? 2 : 0) + ((modifiers & PC_CTRL) ? 4 : 0);
}

std::string csi(int number, int parameter, char final) {
    return "\x1b[" + std::to_string(number) + ";" + std::to_string(parameter) + final;
}

std::string shownModifiers(uint8_t modifiers) {
    std::string shown;
    if (modifiers & PC_ALT) shown += "Alt-";
    if (modifiers & PC_CTRL) shown += "Ctrl-";
    if (modifiers & PC_SHIFT) shown += "Shift-";
    return shown;
}

// A key as xterm sends it with these modifiers, in the CSI u form for the
// keys that type a character (the form that carries every mix).
struct TerminalKey {
    const char* name;
    uint8_t scan;
    bool gray;
    std::string (*bytes)(int code, int parameter);
    int code;
};

std::string characterKey(int character, int parameter) { return csi(character, parameter, 'u'); }
std::string tildeKey(int number, int parameter) { return csi(number, parameter, '~'); }
std::string letterKey(int final, int parameter) { return csi(1, parameter, static_cast<char>(final)); }

TEST(PcKeyboard, EveryKeyTheTerminalSendsGivesTheTablesWord) {
    std::vector<TerminalKey> keys = {
        {"Esc", 0x01, false, characterKey, 0x1B},  {"Backspace", 0x0E, false, characterKey, 0x7F},
        {"Tab", 0x0F, false, characterKey, 0x09},  {"Enter", 0x1C, false, characterKey, 0x0D},
        {"Space", 0x39, false, characterKey, ' '}, {"Ins", 0x52, true, tildeKey, 2},
        {"Del", 0x53, true, tildeKey, 3},          {"PgUp", 0x49, true, tildeKey, 5},
        {"PgDn", 0x51, true, tildeKey, 6},         {"Up", 0x48, true, letterKey, 'A'},
        {"Down", 0x50, true, letterKey, 'B'},      {"Right", 0x4D, true, letterKey, 'C'},
        {"Left", 0x4B, true, letterKey, 'D'},      {"Home", 0x47, true, letterKey, 'H'},
        {"End", 0x4F, true, letterKey, 'F'},       {"F1", 0x3B, false, letterKey, 'P'},
        {"F2", 0x3C, false, letterKey, 'Q'},       {"F3", 0x3D, false, letterKey, 'R'},
        {"F4", 0x3E, false, letterKey, 'S'},       {"F5", 0x3F, false, tildeKey, 15},
        {"F6", 0x40, false, tildeKey, 17},         {"F7", 0x41, false, tildeKey, 18},
        {"F8", 0x42, false, tildeKey, 19},         {"F9", 0x43, false, tildeKey, 20},
        {"F10", 0x44, false, tildeKey, 21},        {"F11", 0x57, false, tildeKey, 23},
        {"F12", 0x58, false, tildeKey, 24},
    };
    // Every key of the main block that types a character, by what it types
    // unshifted.
    int typingKeys = 0;
    for (int character = 0x21; character < 0x7F; ++character) {
        PcTypingKey key = pcKeyTyping(static_cast<char>(character));
        if (key.scan == 0 || key.modifiers != 0) continue;
        keys.push_back({"a typing key", key.scan, false, characterKey, character});
        ++typingKeys;
    }
    EXPECT_EQ(typingKeys, 47) << "the US main block types 47 characters unshifted, Space aside";

    for (const TerminalKey& key : keys) {
        for (uint8_t modifiers = 0; modifiers < 8; ++modifiers) {
            std::string bytes = key.bytes(key.code, xtermParameter(modifiers));
            EXPECT_EQ(hex(mappedWord(bytes)), hex(tableWord(key.scan, key.gray, modifiers)))
                << shownModifiers(modifiers) << key.name << " (scan code " << hex(key.scan) << ", "
                << static_cast<char>(key.code < 0x20 || key.code > 0x7E ? '?' : key.code) << ")";
        }
    }
}

// The keypad in application mode: a terminal's keypad with Num Lock on,
// where Shift turns the digit keys back into cursor keys.
TEST(PcKeyboard, KeypadInApplicationModeIsTheKeypadWithNumLockOn) {
    struct KeypadKey {
        char final;
        uint8_t scan;
        bool gray;
    };
    const KeypadKey keypad[] = {
        {'p', 0x52, false}, {'q', 0x4F, false}, {'r', 0x50, false}, {'s', 0x51, false},
        {'t', 0x4B, false}, {'u', 0x4C, false}, {'v', 0x4D, false}, {'w', 0x47, false},
        {'x', 0x48, false}, {'y', 0x49, false}, {'n', 0x53, false}, {'M', 0x1C, true},
        {'k', 0x4E, false}, {'m', 0x4A, false}, {'j', 0x37, false}, {'o', 0x35, true},
    };
    for (const KeypadKey& key : keypad) {
        uint8_t numLock = pcNumLockTurnsShift(key.scan, key.gray) ? PC_SHIFT : 0;
        EXPECT_EQ(hex(mappedWord(std::string("\x1bO") + key.final)), hex(tableWord(key.scan, key.gray, numLock)))
            << "ESC O " << key.final;
    }
}

}  // namespace
