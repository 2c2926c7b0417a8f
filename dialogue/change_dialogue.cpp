/*
 * Asks in turn for the delay, the hotkeys and the password, and writes each answer straight into
 * the settings record inside the session. The file is left to the last question: the same session
 * then goes to saveSettings or to quitWithoutSaving. Until that choice the answers exist only in
 * the record.
 */
#include "change_dialogue.h"

#include "../platform/console_text.h"
#include "../platform/letter_keys.h"
#include "key_menu.h"
#include "password_entry.h"

namespace {

// Two characters hold any delay from 0 to 60, and limit what can be typed to between -9 and 99.
constexpr size_t DELAY_LINE_MAX = 2;

// One step per hotkey, in the order of HOTKEY_FIELDS.
struct HotkeyStep {
    const char* purpose;
    const char* hint;
    // Used as the format string itself, so it must hold exactly one %c; the other two texts are
    // printed through %s.
    const char* confirmation;
};

const HotkeyStep HOTKEY_STEPS[HOTKEY_COUNT] = {
    {"  for the instant blank, keyboard and mouse lock function -\n", "  press <Z> to retain the default hotkey.\n",
     "New hotkey is:  Alt LeftShift %c\n"},
    {"  to lock keyboard and disable mouse -\n", "  press <L> to retain the default hotkey.\n",
     "New hotkey is:  Alt LeftShift %c\n"},
    {"  to toggle DIMGUARD OFF/ON -\n", "  press <D> to retain the default hotkey.\n",
     "New hotkey is:  Alt LeftShift %c\n\n"},
};

enum SaveChoice : uint8_t { QUIT, SAVE };

// clang-format off
constexpr MenuChoice SAVE_MENU[] = {
    {letterWord('Q'), QUIT}, {letterWord('q'), QUIT},
    {letterWord('S'), SAVE}, {letterWord('s'), SAVE},
    {KEY_ESC, QUIT},
};
// clang-format on

void askDelay(SettingsRecord& record) {
    uint16_t minutes = shownMinutes(record);
    printOut("Enter DELAY in minutes [%2d] --> ", minutes);
    for (;;) {
        // One more than the limit, for the terminating zero that parseDelay stops at.
        char line[DELAY_LINE_MAX + 1];
        readLine(line, DELAY_LINE_MAX);
        DelayEntry entry = parseDelay(line);
        if (!entry.given) break;
        // 61 to 99 or a negative number would wrap the 16-bit tick count.
        if (entry.minutes >= 0 && entry.minutes <= MAX_DELAY_MINUTES) {
            minutes = static_cast<uint16_t>(entry.minutes);
            break;
        }
        printOut("\a\nEnter DELAY in minutes [%2d] --> ", minutes);
    }
    // Reached with an empty entry too: minutes then still holds the value shown in the prompt, and
    // that is set again.
    setDelayMinutes(record, minutes);
    printOut("Enter DELAY in minutes [%2d] -->\n", shownMinutes(record));
}

void askHotkey(SettingsRecord& record, KeystrokeWord SettingsRecord::*field, const HotkeyStep& step) {
    printOut("\nPress the letter key(A-Z) that is to be used as the hotkey\n");
    printOut("%s", step.purpose);
    printOut("%s", step.hint);
    // The two backspaces put the cursor between the brackets, where the letter will appear.
    printOut("Press a key (A-Z) --> [ ]\b\b");
    KeystrokeWord key = readKey();
    // The whole keystroke word is stored; the letter is worked out only for display.
    record.*field = key;
    printOut("\rPress a key (A-Z) --> [%c]\n", shownLetter(key));
    printOut(step.confirmation, shownLetter(key));
}

void askPassword(SettingsRecord& record) {
    printOut("Password used to restore screen when blanked or locked by\n");
    printOut("pressing the hotkey. If you leave the password blank,\n");
    printOut("the screen is restored by pressing any key.\n");
    printOut("Enter password (0-9, A-Z) and press return or Enter key.\n");
    printOut("Password -->");
    PasswordEntry entry = readPassword();
    setPassword(record, entry.codes);
}

}  // namespace

// Without a digit after the blanks and sign, nothing counts as given, so "" and "-" keep the
// current delay. Text behind the digits is ignored: "7x" gives 7, "-5" gives -5, and the caller
// checks the range.
DelayEntry parseDelay(const char* line) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return {false, 0};
    int value = 0;
    while (*p >= '0' && *p <= '9' && value < 10000) value = value * 10 + (*p++ - '0');
    return {true, negative ? -value : value};
}

int runChangeDialogue(Session& session) {
    // A reference, not a copy: the steps below change the very record that the session carries
    // into the save.
    SettingsRecord& record = session.target.record;
    printOut("\nEnter changes (make sure Num, Caps and Scroll lock are off).\n");
    printOut("Default delay - Number of minutes to wait before blanking screen\n");
    printOut("  if no keyboard or mouse activity (0-60 min).\n");
    askDelay(record);
    for (size_t i = 0; i < HOTKEY_COUNT; ++i) askHotkey(record, HOTKEY_FIELDS[i], HOTKEY_STEPS[i]);
    askPassword(record);

    printOut("\n\n S = Save current settings to %-s\n", session.targetName);
    printOut(" Q = Quit without saving changes.\n");
    if (waitForChoice(SAVE_MENU) == SAVE) return saveSettings(session);
    return quitWithoutSaving(session);
}
