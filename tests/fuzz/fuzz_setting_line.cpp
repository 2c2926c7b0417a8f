// Arbitrary DGSET command lines through the line check and the settings it
// makes, against what the line promises: a refused line says so in an
// error message ending in a bell and never shows a password nor what follows
// an unknown name; a help request anywhere before "--" wins, then a version
// request; an accepted line makes only settings in range, leaves the
// signature alone and keeps the password terminated.
//
// Input: the words after DGSET's name, each ended by a zero byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch/setting_line.h"
#include "platform/command_line.h"
#include "platform/console.h"

namespace {

std::string errors;
std::string output;

void check(bool holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "broken: %s\n", what);
        abort();
    }
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool sameIgnoringCase(const std::string& a, const char* b) { return upper(a) == upper(b); }
bool startsIgnoringCase(const std::string& a, const char* b) { return upper(a).rfind(upper(b), 0) == 0; }
bool containsIgnoringCase(const std::string& a, const char* b) { return upper(a).find(upper(b)) != std::string::npos; }

}  // namespace

bool writeGlyphs(Stream stream, const char* text, size_t length) { return writeText(stream, text, length); }

// Every word typed as it reads.
size_t typedLength(const char*) { return SIZE_MAX; }

bool writeText(Stream stream, const char* text, size_t length) {
    (stream == Stream::STANDARD_ERROR ? errors : output).append(text, length);
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    std::vector<const char*> argv = {"DGSET"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);

    errors.clear();
    output.clear();
    SettingLine line;
    LineResult result = readSettingLine(static_cast<int>(argv.size() - 1), argv.data(), line);
    check(output.empty(), "the line check writes to standard output");

    // Options count only before "--".
    bool help = words.empty();
    bool version = false;
    for (const std::string& w : words) {
        if (w == "--") break;
        help = help || w == "/?" || w == "-?" || sameIgnoringCase(w, "--help") || sameIgnoringCase(w, "-h");
        version = version || sameIgnoringCase(w, "--version") || sameIgnoringCase(w, "-V");
    }
    check(help == (result == LineResult::HELP), "a help request decides first");
    check((version && !help) == (result == LineResult::VERSION), "then a version request");

    if (result == LineResult::REFUSED) {
        // The word named is shown as given, control characters and all.
        check(errors.rfind("Error! ", 0) == 0, "a refusal is an error message");
        check(errors.size() >= 2 && errors.compare(errors.size() - 2, 2, "\n\a") == 0, "it ends in a bell");
        // Password words are named by their key alone, so "password=" can
        // only come from some other word shown whole.
        bool elsewhere = false;
        for (const std::string& w : words)
            elsewhere = elsewhere || (!startsIgnoringCase(w, "password=") && containsIgnoringCase(w, "password="));
        check(elsewhere || !containsIgnoringCase(errors, "password="), "a password is never shown");
        // An unknown setting or option is named by its name alone; only a
        // value shown whole may hold "password:".
        bool inValue = false;
        for (const std::string& w : words) {
            size_t at = upper(w).find("PASSWORD:");
            inValue = inValue || (at != std::string::npos && w.find('=') < at);
        }
        check(inValue || !containsIgnoringCase(errors, "password:"), "nothing after a setting's name is shown");
        return 0;
    }
    check(errors.empty(), "an accepted line says nothing");
    if (result != LineResult::READY) return 0;
    check(line.fileName != nullptr, "a file is named");
    // What an accepted line may hold, word by word.
    for (const std::string& w : words) {
        if (w.c_str() == line.fileName) continue;  // the file's name, whatever it looks like
        if (startsIgnoringCase(w, "password=")) {
            std::string value = w.substr(9);
            check(value.size() <= PASSWORD_MAX_CODES, "a password of at most 10 characters");
            for (char c : value) check(isalnum(static_cast<unsigned char>(c)) != 0, "a password of 0-9 and A-Z");
        } else if (startsIgnoringCase(w, "delay=")) {
            std::string value = w.substr(6);
            check(!value.empty() && value.find_first_not_of("0123456789") == std::string::npos, "a delay in digits");
            check(value.size() > 6 || atoi(value.c_str()) <= 60, "a delay of at most 60");
        }
    }

    SettingsRecord record;
    memset(&record, 0xEE, sizeof record);
    memcpy(record.signature, SIGNATURE_TEXT, sizeof SIGNATURE_TEXT);
    record.password[0] = 0x19;  // a terminated password to start from, bytes behind it as found
    record.password[1] = 0;
    SettingsRecord before = record;
    applySettings(line, record);
    check(memcmp(record.signature, before.signature, sizeof record.signature) == 0, "the signature stays");
    check(memchr(record.password, 0, sizeof record.password) != nullptr, "the password is terminated");
    if (line.delayGiven) {
        check(record.delayTicks == record.delayTicksCopy, "both delay words");
        check(record.delayTicks <= MAX_DELAY_MINUTES * TICKS_PER_MINUTE && record.delayTicks % TICKS_PER_MINUTE == 0,
              "a delay in whole minutes, 0 to 60");
    }
    if (!changesSettings(line))
        check(memcmp(&record, &before, sizeof record) == 0, "nothing to change, nothing changed");
    return 0;
}
