#include "setting_line.h"

#include "../platform/command_line.h"
#include "../platform/console_text.h"
#include "key_codes.h"

namespace {

enum class Kind : uint8_t { DEFAULTS, DELAY, HOTKEY, PASSWORD };

struct SettingName {
    const char* key;
    Kind kind;
    uint8_t hotkey;  // index into SettingLine's hotkeys
};

// clang-format off
constexpr SettingName SETTINGS[] = {
    {"defaults", Kind::DEFAULTS, 0},     {"delay", Kind::DELAY, 0},
    {HOTKEY_KEYS[0], Kind::HOTKEY, 0},   {HOTKEY_KEYS[1], Kind::HOTKEY, 1},
    {HOTKEY_KEYS[2], Kind::HOTKEY, 2},   {"password", Kind::PASSWORD, 0},
};
// clang-format on

constexpr char WORD_PREFIX[] = "word:";
constexpr size_t SHOWN_MAX = 80;  // of a word named in a message
constexpr size_t WORD_DIGITS = 4;

// A word as seen: the key before "=", and the value behind it.
struct Word {
    size_t keyLength;
    const char* value;  // nullptr when there is no "="
};

Word split(const char* text) {
    Word word{0, nullptr};
    while (text[word.keyLength] != 0 && text[word.keyLength] != '=') ++word.keyLength;
    if (text[word.keyLength] == '=') word.value = text + word.keyLength + 1;
    return word;
}

bool isNameCharacter(char c) {
    c = upperCase(c);
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// How much of a word's key a message may show: the name it starts with,
// never what follows (password:SECRET7 is shown as password).
size_t shownNameLength(const char* text, size_t keyLength) {
    size_t length = 0;
    while (length < keyLength && isNameCharacter(text[length])) ++length;
    return length;
}

// An option is named by its dashes and the name after them, never by what
// follows an "=" (--password=SECRET7 is shown as --password).
size_t shownOptionLength(const char* text) {
    size_t length = 0;
    while (text[length] == '-') ++length;
    while (isNameCharacter(text[length]) || text[length] == '-') ++length;
    return length;
}

// Whether the first length characters of text are the whole of name, in
// either case.
bool namesKey(const char* text, size_t length, const char* name) {
    size_t i = 0;
    for (; i < length; ++i)
        if (name[i] == 0 || upperCase(text[i]) != upperCase(name[i])) return false;
    return name[i] == 0;
}

bool namesWord(const char* text, const char* name) { return namesKey(text, textLength(text), name); }

// Typed whole: a '?' the platform put for a character it could not show
// asks for nothing.
bool isHelpRequest(const char* text) {
    if (typedLength(text) < textLength(text)) return false;
    return namesWord(text, "/?") || namesWord(text, "-?") || namesWord(text, "--help") || namesWord(text, "-h");
}

bool isVersionRequest(const char* text) { return namesWord(text, "--version") || namesWord(text, "-V"); }

bool isResidentOption(const char* text) { return namesWord(text, "/R") || namesWord(text, "-r"); }

constexpr char END_OF_OPTIONS[] = "--";

bool endsOptions(const char* text) { return namesWord(text, END_OF_OPTIONS); }

// A word the program would take for an option of its own: "-" and a name.
// A lone "-" is a word like any other.
bool looksLikeOption(const char* text) { return text[0] == '-' && text[1] != 0; }

// Whether a word before "--" asks for something.
bool anyBeforeOptionsEnd(int argc, const char* const* argv, bool (*asks)(const char*)) {
    for (int i = 1; i < argc && !endsOptions(argv[i]); ++i)
        if (asks(argv[i])) return true;
    return false;
}

int hexDigit(char c) {
    c = upperCase(c);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool readDelay(const char* value, uint16_t* minutes) {
    if (*value == 0) return false;
    unsigned m = 0;
    for (; *value != 0; ++value) {
        if (*value < '0' || *value > '9') return false;
        m = m * 10 + static_cast<unsigned>(*value - '0');
        if (m > MAX_DELAY_MINUTES) return false;
    }
    *minutes = static_cast<uint16_t>(m);
    return true;
}

// A letter A-Z in either case, or word:HHHH for any keystroke word.
bool readHotkey(const char* value, KeystrokeWord* key) {
    if (value[0] != 0 && value[1] == 0) {
        *key = capitalLetterWord(value[0]);
        return *key != 0;
    }
    size_t prefix = sizeof WORD_PREFIX - 1;
    if (!namesKey(value, prefix, WORD_PREFIX)) return false;
    unsigned word = 0;
    size_t i = 0;
    for (; i < WORD_DIGITS; ++i) {
        int digit = hexDigit(value[prefix + i]);
        if (digit < 0) return false;
        word = word << 4 | static_cast<unsigned>(digit);
    }
    if (value[prefix + i] != 0) return false;
    *key = static_cast<KeystrokeWord>(word);
    return true;
}

bool readPassword(const char* value, uint8_t* codes) {
    size_t n = 0;
    for (; value[n] != 0; ++n) {
        if (n == PASSWORD_MAX_CODES) return false;
        codes[n] = scanCodeOf(value[n]);
        if (codes[n] == 0) return false;
    }
    codes[n] = 0;
    return true;
}

// Names length characters of text in the message; a long word is cut.
LineResult refuse(const char* format, const char* text, size_t length) {
    char shown[SHOWN_MAX + 4];
    cutForMessage(shown, text, length, SHOWN_MAX);
    reportError(format, shown);
    return LineResult::REFUSED;
}

LineResult refuseWord(const char* format, const char* text) { return refuse(format, text, textLength(text)); }

// Reads one setting word into line; marks it in given.
LineResult readSetting(const char* text, SettingLine& line, bool* given) {
    Word word = split(text);
    size_t index = 0;
    while (index < sizeof SETTINGS / sizeof SETTINGS[0] && !namesKey(text, word.keyLength, SETTINGS[index].key))
        ++index;
    if (index == sizeof SETTINGS / sizeof SETTINGS[0]) {
        size_t shown = shownNameLength(text, word.keyLength);
        if (shown > 0) return refuse("Error! Unknown setting %s!\n\a", text, shown);
        // Nothing of the word may be shown: say what a setting looks like.
        reportError("Error! A setting begins with its name, as in delay=5!\n\a");
        return LineResult::REFUSED;
    }
    if (given[index]) return refuse("Error! Setting %s given twice!\n\a", text, word.keyLength);
    given[index] = true;

    const SettingName& setting = SETTINGS[index];
    bool good = false;
    switch (setting.kind) {
        case Kind::DEFAULTS:
            good = word.value == nullptr;
            line.defaults = true;
            break;
        case Kind::DELAY:
            good = word.value != nullptr && readDelay(word.value, &line.delayMinutes);
            line.delayGiven = true;
            break;
        case Kind::HOTKEY:
            good = word.value != nullptr && readHotkey(word.value, &line.hotkeys[setting.hotkey]);
            line.hotkeyGiven[setting.hotkey] = true;
            break;
        case Kind::PASSWORD:
            // The password is a secret: a message names its key only.
            good = word.value != nullptr && readPassword(word.value, line.password);
            line.passwordGiven = true;
            if (!good) return refuse("Error! Bad value in %s!\n\a", text, word.keyLength);
            break;
    }
    if (!good) return refuseWord("Error! Bad value in %s!\n\a", text);
    return LineResult::READY;
}

}  // namespace

LineResult readSettingLine(int argc, const char* const* argv, SettingLine& line) {
    line = SettingLine{};
    if (argc < 2 || anyBeforeOptionsEnd(argc, argv, isHelpRequest)) return LineResult::HELP;
    if (anyBeforeOptionsEnd(argc, argv, isVersionRequest)) return LineResult::VERSION;

    bool given[sizeof SETTINGS / sizeof SETTINGS[0]] = {};
    bool options = true;  // until "--"
    for (int i = 1; i < argc; ++i) {
        const char* text = argv[i];
        if (options && endsOptions(text)) {
            options = false;
        } else if (options && isResidentOption(text)) {
            if (line.toResident) return refuseWord("Error! Setting %s given twice!\n\a", text);
            line.toResident = true;
        } else if (options && looksLikeOption(text)) {
            return refuse(
                "Error! Unknown option %s!\nUsage: DGSET [/R] filename [setting...]; DGSET --help tells more.\n\a",
                text, shownOptionLength(text));
        } else if (line.fileName == nullptr) {
            line.fileName = text;
        } else if (readSetting(text, line, given) != LineResult::READY) {
            return LineResult::REFUSED;
        }
    }
    if (line.fileName == nullptr) {
        reportError("Error! No file named!\n\a");
        return LineResult::REFUSED;
    }
    if (line.toResident && !changesSettings(line)) {
        reportError("Error! /R copies a save, but no setting is given!\n\a");
        return LineResult::REFUSED;
    }
    return LineResult::READY;
}

bool changesSettings(const SettingLine& line) {
    bool any = line.defaults || line.delayGiven || line.passwordGiven;
    for (bool hotkey : line.hotkeyGiven) any = any || hotkey;
    return any;
}

void applySettings(const SettingLine& line, SettingsRecord& record) {
    if (line.defaults) restoreDefaults(record);
    if (line.delayGiven) setDelayMinutes(record, line.delayMinutes);
    for (size_t i = 0; i < HOTKEY_COUNT; ++i)
        if (line.hotkeyGiven[i]) record.*HOTKEY_FIELDS[i] = line.hotkeys[i];
    if (line.passwordGiven) setPassword(record, line.password);
}
