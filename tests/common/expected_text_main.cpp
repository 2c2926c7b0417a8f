// expected_text: the expected texts of expected_texts.h as exact bytes, for
// tests written in shell or Python (the DOS runs, the Windows console, the
// browser). The interface is kept stable; other platforms' drivers call it.
//
//   expected_text NAME [ARGUMENT...]   the text on standard output, as the
//                                      console gets it (CR LF, a bell as 07h),
//                                      with nothing added; status 0
//   expected_text --list               every NAME with its arguments, one a line
//
// Arguments: MINUTES, TICKS and ROW (0-2: blank-and-lock, lock, on/off) in
// decimal; WORD in hex (2C5A); CHAR (a hotkey as shown) one character, or
// 0xHH for any byte (0x00, 0x0D); KEY (a hotkey as DGSET lists it) a
// printable character other than the blank, or word:HHHH; NAME and TEXT as
// they are (a file name as the program shows it: upper-cased but on Linux). A wrong NAME, argument count or
// argument: a message on the error stream, status 2.
//
// Example: `expected_text settings-screen 4 Z L D` is DGSETUP's screen for
// the default settings; `expected_text open-error NOSUCH.COM` its message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "expected_texts.h"

namespace {

using Arguments = std::vector<std::string>;

bool argumentsGood = true;

int number(const std::string& text) {
    char* end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0) argumentsGood = false;
    return static_cast<int>(value);
}

unsigned word(const std::string& text) {
    char* end = nullptr;
    unsigned long value = strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != 0 || value > 0xFFFF) argumentsGood = false;
    return static_cast<unsigned>(value);
}

char character(const std::string& text) {
    if (text.size() == 1) return text[0];
    if (text.size() == 4 && text.compare(0, 2, "0x") == 0) return static_cast<char>(word(text.substr(2)));
    argumentsGood = false;
    return 0;
}

// A hotkey as DGSET lists it: one character, or word:HHHH.
std::string listedKey(const std::string& text) {
    if (text.size() == 1 && text[0] > ' ' && text[0] < '\x7F') return text;
    if (text.size() == 9 && text.compare(0, 5, "word:") == 0) {
        word(text.substr(5));
        return text;
    }
    argumentsGood = false;
    return text;
}

bool passwordShown(const std::string& text) {
    if (text != "set" && text != "none") argumentsGood = false;
    return text == "set";
}

struct Text {
    const char* name;
    const char* arguments;  // as --list shows them
    size_t count;
    std::string (*make)(const Arguments& a);
};

const Text TEXTS[] = {
    // DGSETUP
    {"dgsetup-help", "", 0, [](const Arguments&) { return USAGE; }},
    {"settings-screen", "MINUTES BLANK:CHAR LOCK:CHAR TOGGLE:CHAR", 4,
     [](const Arguments& a) {
         return settingsScreen(number(a[0]), character(a[1]), character(a[2]), character(a[3]));
     }},
    {"main-menu", "", 0, [](const Arguments&) { return MAIN_MENU; }},
    {"change-intro", "", 0, [](const Arguments&) { return CHANGE_INTRO; }},
    {"delay-prompt", "MINUTES", 1, [](const Arguments& a) { return delayPrompt(number(a[0])); }},
    {"delay-in-force", "MINUTES", 1, [](const Arguments& a) { return delayInForce(number(a[0])); }},
    {"delay-step", "MINUTES ECHO:TEXT MINUTES", 3,
     [](const Arguments& a) { return delayStep(number(a[0]), a[1], number(a[2])); }},
    {"ctrl-c-echo", "", 0, [](const Arguments&) { return CTRL_C_ECHO; }},
    {"hotkey-prompt", "ROW", 1,
     [](const Arguments& a) {
         int row = number(a[0]);
         if (row < 0 || row > 2) argumentsGood = false;
         return argumentsGood ? hotkeyPrompt(row) : std::string();
     }},
    {"hotkey-confirmation", "ROW CHAR", 2,
     [](const Arguments& a) {
         int row = number(a[0]);
         if (row < 0 || row > 2) argumentsGood = false;
         return argumentsGood ? hotkeyConfirmation(row, std::string(1, character(a[1]))) : std::string();
     }},
    {"hotkey-steps", "BLANK:CHAR LOCK:CHAR TOGGLE:CHAR", 3,
     [](const Arguments& a) {
         return hotkeySteps(std::string{character(a[0]), character(a[1]), character(a[2])});
     }},
    {"password-prompt", "", 0, [](const Arguments&) { return PASSWORD_PROMPT; }},
    {"password-step", "ECHO:TEXT", 1, [](const Arguments& a) { return PASSWORD_PROMPT + a[0]; }},
    {"save-menu", "NAME", 1, [](const Arguments& a) { return saveMenu(a[0]); }},
    {"resident-offer", "", 0, [](const Arguments&) { return RESIDENT_OFFER; }},
    // the messages
    {"open-error", "NAME", 1, [](const Arguments& a) { return openError(a[0]); }},
    {"dgset-open-error", "NAME not-found|permission|folder|too-long|read-only|not-a-file|device-name", 2,
     [](const Arguments& a) {
         const char* const whys[] = {"not-found", "permission", "folder",     "too-long",
                                     "read-only", "not-a-file", "device-name"};
         for (int i = 0; i < 7; ++i)
             if (a[1] == whys[i]) return dgsetOpenError(a[0], static_cast<OpenWhy>(i));
         argumentsGood = false;
         return std::string();
     }},
    {"read-error", "NAME", 1, [](const Arguments& a) { return fileError("read", a[0]); }},
    {"write-error", "NAME", 1, [](const Arguments& a) { return fileError("write", a[0]); }},
    {"close-error", "NAME", 1, [](const Arguments& a) { return fileError("close", a[0]); }},
    {"not-dimguard", "", 0, [](const Arguments&) { return NOT_DIMGUARD; }},
    {"input-ended", "", 0, [](const Arguments&) { return INPUT_ENDED; }},
    {"resident-update-failed", "", 0, [](const Arguments&) { return RESIDENT_UPDATE_FAILED; }},
    {"resident-search-failed", "", 0, [](const Arguments&) { return RESIDENT_SEARCH_FAILED; }},
    // DGSET
    {"dgset-help", "", 0, [](const Arguments&) { return DGSET_USAGE; }},
    {"dgset-listing", "MINUTES TICKS BLANK:KEY LOCK:KEY TOGGLE:KEY BLANK:WORD LOCK:WORD TOGGLE:WORD set|none", 9,
     [](const Arguments& a) {
         return dgsetListing(number(a[0]), static_cast<unsigned>(number(a[1])), listedKey(a[2]), listedKey(a[3]),
                             listedKey(a[4]), word(a[5]), word(a[6]), word(a[7]), passwordShown(a[8]));
     }},
    {"unknown-setting", "TEXT", 1, [](const Arguments& a) { return unknownSetting(a[0]); }},
    {"bad-value", "TEXT", 1, [](const Arguments& a) { return badValue(a[0]); }},
    {"given-twice", "TEXT", 1, [](const Arguments& a) { return givenTwice(a[0]); }},
    {"unknown-option", "TEXT", 1, [](const Arguments& a) { return unknownOption(a[0]); }},
    {"version", "DGSET|DGSETUP", 1,
     [](const Arguments& a) {
         if (a[0] != "DGSET" && a[0] != "DGSETUP") argumentsGood = false;
         return versionLine(a[0]);
     }},
    {"no-file-named", "", 0, [](const Arguments&) { return NO_FILE_NAMED; }},
    {"resident-without-setting", "", 0, [](const Arguments&) { return RESIDENT_WITHOUT_SETTING; }},
    {"command-line-too-long", "", 0, [](const Arguments&) { return COMMAND_LINE_TOO_LONG; }},
    {"listing-not-written", "", 0, [](const Arguments&) { return LISTING_NOT_WRITTEN; }},
    {"no-memory-named", "", 0, [](const Arguments&) { return NO_MEMORY_NAMED; }},
    {"help-not-written", "", 0, [](const Arguments&) { return HELP_NOT_WRITTEN; }},
    {"version-not-written", "", 0, [](const Arguments&) { return VERSION_NOT_WRITTEN; }},
    {"nameless-setting", "", 0, [](const Arguments&) { return NAMELESS_SETTING; }},
    {"one-name-only", "", 0, [](const Arguments&) { return ONE_NAME_ONLY_REFUSAL; }},
    // disk images
    {"image-emulator-lock", "", 0, [](const Arguments&) { return IMAGE_EMULATOR_LOCK; }},
    {"image-open-elsewhere", "", 0, [](const Arguments&) { return IMAGE_OPEN_ELSEWHERE; }},
    {"image-cannot-tell", "", 0, [](const Arguments&) { return IMAGE_CANNOT_TELL; }},
    {"image-named-plain", "", 0, [](const Arguments&) { return IMAGE_NAMED_PLAIN; }},
    {"image-named-plain-none", "", 0, [](const Arguments&) { return IMAGE_NAMED_PLAIN_NONE; }},
};

int usage() {
    fprintf(stderr, "usage: expected_text NAME [ARGUMENT...] | --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    if (strcmp(argv[1], "--list") == 0) {
        for (const Text& text : TEXTS) printf("%s%s%s\n", text.name, *text.arguments ? " " : "", text.arguments);
        return 0;
    }
    for (const Text& text : TEXTS) {
        if (strcmp(argv[1], text.name) != 0) continue;
        Arguments arguments(argv + 2, argv + argc);
        if (arguments.size() != text.count) {
            fprintf(stderr, "expected_text: %s takes %zu argument(s): %s\n", text.name, text.count, text.arguments);
            return 2;
        }
        std::string bytes = text.make(arguments);
        if (!argumentsGood) {
            fprintf(stderr, "expected_text: bad argument for %s %s\n", text.name, text.arguments);
            return 2;
        }
        if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || fflush(stdout) != 0) return 1;
        return 0;
    }
    fprintf(stderr, "expected_text: no text named %s (--list shows them)\n", argv[1]);
    return 2;
}
