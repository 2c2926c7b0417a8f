#include "expected_texts.h"

#include <cstdio>

namespace {

struct HotkeyTexts {
    const char* purpose;
    const char* hint;
};

// Plain pointers to literals, so the table is ready even when a test's constant calls hotkeyPrompt
// during start-up.
const HotkeyTexts HOTKEYS[3] = {
    {"  for the instant blank, keyboard and mouse lock function -\n", "  press <Z> to retain the default hotkey.\n"},
    {"  to lock keyboard and disable mouse -\n", "  press <L> to retain the default hotkey.\n"},
    {"  to toggle DIMGUARD OFF/ON -\n", "  press <D> to retain the default hotkey.\n"},
};

// Pads to two columns: 4 gives " 4" and 60 gives "60". A longer number widens the text; 16 bytes
// hold any 32-bit int.
std::string twoColumns(int n) {
    char text[16];
    snprintf(text, sizeof text, "%2d", n);
    return text;
}

}  // namespace

// Adds a CR before an LF without looking at what precedes it; a lone CR, bell or backspace passes
// unchanged.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string lfLines(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        if (text.compare(i, 2, "\r\n") != 0) lines += text[i];
    return lines;
}

std::string settingsScreen(int minutes, char blankLock, char lock, char toggle) {
    // MAIN_MENU is appended outside crlf because it was converted when it was made.
    return crlf(std::string("\n\n\n\nDIMGUARD configuration program v1.2\n") +
                "Program to modify screen blank/lock Hotkeys and unlock Password.\n" + "Current settings:\n\n" +
                "Screen save delay      --> " + twoColumns(minutes) + " minute(s)\n\n" +
                "Blank and Lock Hotkey  --> Alt LeftShift " + blankLock + "\n" +
                "Lock Hotkey            --> Alt LeftShift " + lock + "\n" +
                "DIMGUARD OFF/ON Hotkey --> Alt LeftShift " + toggle + "\n") +
           MAIN_MENU;
}

std::string delayPrompt(int minutes) { return "Enter DELAY in minutes [" + twoColumns(minutes) + "] --> "; }

// Unlike the prompt, this has no blank after the arrow: the line end follows at once.
std::string delayInForce(int minutes) { return crlf("Enter DELAY in minutes [" + twoColumns(minutes) + "] -->\n"); }

// row indexes HOTKEYS unchecked, so it must be 0 to 2. The two backspaces move the cursor from
// behind "]" onto the blank between the brackets.
std::string hotkeyPrompt(int row) {
    return crlf(std::string("\nPress the letter key(A-Z) that is to be used as the hotkey\n") + HOTKEYS[row].purpose +
                HOTKEYS[row].hint + "Press a key (A-Z) --> [ ]\b\b");
}

// The leading CR returns to the start of the prompt's line, so the chosen key is written over it.
// Row 2, the last step, adds an empty line.
std::string hotkeyConfirmation(int row, const std::string& shown) {
    return crlf("\rPress a key (A-Z) --> [" + shown + "]\nNew hotkey is:  Alt LeftShift " + shown + "\n" +
                (row == 2 ? "\n" : ""));
}

std::string hotkeySteps(const std::string& shown) {
    std::string text;
    // substr keeps any byte, zero included. With "ZLD", row 1 shows "L"; a string shorter than two
    // characters makes substr throw at row 2.
    for (int row = 0; row < 3; ++row) text += hotkeyPrompt(row) + hotkeyConfirmation(row, shown.substr(row, 1));
    return text;
}

std::string delayStep(int shown, const std::string& echo, int inForce) {
    // The CR after the echo is bare, so delayInForce overwrites the prompt on the same line.
    return CHANGE_INTRO + delayPrompt(shown) + echo + "\r" + delayInForce(inForce);
}

std::string saveMenu(const std::string& targetName) {
    return crlf("\n\n S = Save current settings to " + targetName + "\n Q = Quit without saving changes.\n");
}

std::string openError(const std::string& shownName) {
    return crlf("Error! Can not find or error opening " + shownName + "!\n\a");
}

std::string dgsetOpenError(const std::string& shownName, OpenWhy why) {
    static const char* const REASONS[] = {
        "No such file.",
        "Permission denied.",
        "It is a folder.",
        "The name is too long.",
        "The file is read-only: its settings can be shown, not changed.",
        "It is no file on a disk.",
        "A \\\\.\\, \\\\?\\ or \\??\\ name is never taken.",
    };
    return crlf("Error! Can not find or error opening " + shownName + "! " + REASONS[static_cast<int>(why)] + "\n\a");
}

std::string fileError(const std::string& action, const std::string& shownName) {
    return crlf("Error! Can not " + action + " " + shownName + "!\n\a");
}

std::string dgsetListing(int minutes, unsigned ticks, const std::string& blank, const std::string& lock,
                         const std::string& toggle, unsigned blankWord, unsigned lockWord, unsigned toggleWord,
                         bool passwordSet) {
    char words[64];
    snprintf(words, sizeof words, "blank_word=%04X\nlock_word=%04X\ntoggle_word=%04X\n", blankWord, lockWord,
             toggleWord);
    return crlf("delay=" + std::to_string(minutes) + "\nticks=" + std::to_string(ticks) + "\nblank=" + blank +
                "\nlock=" + lock + "\ntoggle=" + toggle + "\n" + words + "password=" + (passwordSet ? "set" : "none") +
                "\n");
}

std::string unknownSetting(const std::string& shown) { return crlf("Error! Unknown setting " + shown + "!\n\a"); }

std::string badValue(const std::string& shown) { return crlf("Error! Bad value in " + shown + "!\n\a"); }

std::string unknownOption(const std::string& shown) {
    return crlf("Error! Unknown option " + shown +
                "!\nUsage: DGSET [/R] filename [setting...]; DGSET --help tells more.\n\a");
}

std::string versionLine(const std::string& program) { return crlf(program + " " + DGSETUP_VERSION_TEXT + "\n"); }

std::string givenTwice(const std::string& shown) { return crlf("Error! Setting " + shown + " given twice!\n\a"); }
