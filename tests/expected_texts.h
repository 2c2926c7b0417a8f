// What DGSETUP shows, as the console gets it ("\n" as CR LF), for every
// kind of test to compare with. Inline, so that tests' own constants built
// from them are made after them.
#pragma once

#include <string>

// "\n" as the console shows it, CR LF.
std::string crlf(const std::string& text);

std::string settingsScreen(int minutes, char blankLock, char lock, char toggle);

// delay 4, hotkeys Z, L, D
inline const std::string DEFAULT_SCREEN = settingsScreen(4, 'Z', 'L', 'D');

inline const std::string USAGE = crlf(
    "\n   DGSETUP ver. 1.2\n"
    "\n"
    "DGSETUP.EXE allows you to customize DIMGUARD. The following\n"
    "can be changed:\n"
    "\n"
    "      -  Hotkeys - select which letter keys (A-Z) are used with \n"
    "         <Alt><Left-Shift> as hotkeys to instantly blank screen,\n"
    "          lock keyboard/mouse or disable/reactivate DIMGUARD.\n"
    "\n"
    "      -  The password used to unlock keyboard/mouse and restore\n"
    "         the screen.\n"
    "\n"
    "      -  The default delay used if no delay value is included\n"
    "         on the command line.\n"
    "\n"
    "USAGE: * To modify DIMGUARD.COM by default\n"
    "\n"
    "       DGSETUP\n"
    "\n"
    "       * If you have renamed DIMGUARD.COM, add the new name\n"
    "         (including .COM) on the command line.\n"
    "\n"
    "       DGSETUP  filename\n");

inline const std::string CHANGE_INTRO = crlf(
    "\nEnter changes (make sure Num, Caps and Scroll lock are off).\n"
    "Default delay - Number of minutes to wait before blanking screen\n"
    "  if no keyboard or mouse activity (0-60 min).\n");

std::string delayPrompt(int minutes);     // waits for the line, no newline
std::string delayInForce(int minutes);    // written over the prompt
std::string hotkeyPrompt(int row);        // rows 0 to 2: blank-and-lock, lock, on/off
std::string hotkeyConfirmation(int row, const std::string& shown);

inline const std::string PASSWORD_PROMPT = crlf(
    "Password used to restore screen when blanked or locked by\n"
    "pressing the hotkey. If you leave the password blank,\n"
    "the screen is restored by pressing any key.\n"
    "Enter password (0-9, A-Z) and press return or Enter key.\n"
    "Password -->");
std::string saveMenu(const std::string& targetName);

inline const std::string RESIDENT_OFFER = crlf(
    "\n\n  * DIMGUARD is currently loaded in memory. *\n"
    "Do you want to update it with the current settings?\n"
    "(If you select No, new settings will not take effect\n"
    "until the next time DIMGUARD is loaded in memory.)\n"
    "\n Y = Yes, update\n"
    " N = No\n");
