/*
 * Builds the expected console texts that vary with a setting, a hotkey row or a file name. Each
 * function joins its text with plain "\n" and passes the whole through crlf once; delayPrompt has
 * no line end and skips it.
 */
#include "expected_texts.h"

#include <cstdio>

namespace {

struct HotkeyTexts {
    const char* purpose;
    const char* hint;
};

// Indexed by row. It holds only pointers to literals, so it is ready before other files' constants
// are built from hotkeyPrompt.
const HotkeyTexts HOTKEYS[3] = {
    {"  for the instant blank, keyboard and mouse lock function -\n", "  press <Z> to retain the default hotkey.\n"},
    {"  to lock keyboard and disable mouse -\n", "  press <L> to retain the default hotkey.\n"},
    {"  to toggle DIMGUARD OFF/ON -\n", "  press <D> to retain the default hotkey.\n"},
};

// Pads to two columns: 4 gives " 4", 15 gives "15".
std::string twoColumns(int n) {
    char text[16];
    snprintf(text, sizeof text, "%2d", n);
    return text;
}

}  // namespace

// Adds a CR before every "\n", even one that already has it, so text must pass through only once.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string settingsScreen(int minutes, char blankLock, char lock, char toggle) {
    return crlf(std::string("\n\n\n\nDIMGUARD configuration program v1.2\n") +
                "Program to modify screen blank/lock Hotkeys and unlock Password.\n" + "Current settings:\n\n" +
                "Screen save delay      --> " + twoColumns(minutes) + " minute(s)\n\n" +
                "Blank and Lock Hotkey  --> Alt LeftShift " + blankLock + "\n" +
                "Lock Hotkey            --> Alt LeftShift " + lock + "\n" +
                "DIMGUARD OFF/ON Hotkey --> Alt LeftShift " + toggle + "\n" +
                "\n C = Change current settings.\n" + " R = Restore default settings and save.\n" + " Q = Quit.\n");
}

std::string delayPrompt(int minutes) { return "Enter DELAY in minutes [" + twoColumns(minutes) + "] --> "; }

std::string delayInForce(int minutes) { return crlf("Enter DELAY in minutes [" + twoColumns(minutes) + "] -->\n"); }

// The row must be 0 to 2, as nothing checks it. The two backspaces put the cursor back on the
// blank between the brackets.
std::string hotkeyPrompt(int row) {
    return crlf(std::string("\nPress the letter key(A-Z) that is to be used as the hotkey\n") + HOTKEYS[row].purpose +
                HOTKEYS[row].hint + "Press a key (A-Z) --> [ ]\b\b");
}

// The leading "\r" returns to the line's start, so this overwrites the prompt. Only row 2, the
// last, adds an empty line.
std::string hotkeyConfirmation(int row, const std::string& shown) {
    return crlf("\rPress a key (A-Z) --> [" + shown + "]\nNew hotkey is:  Alt LeftShift " + shown + "\n" +
                (row == 2 ? "\n" : ""));
}

std::string saveMenu(const std::string& targetName) {
    return crlf("\n\n S = Save current settings to " + targetName + "\n Q = Quit without saving changes.\n");
}

