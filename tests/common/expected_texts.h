// What DGSETUP and DGSET show, as the console gets it ("\n" as CR LF), for
// every kind of test to compare with: written here again, not taken from
// the programs, so that a test fails when a program's text changes. The
// shell and Python tests get the same bytes from the expected_text tool.
// Inline, so that tests' own constants built from them are made after them.
#pragma once

#include <string>

// "\n" as the console shows it, CR LF.
std::string crlf(const std::string& text);
// A text as DGSETUP's help and messages go into a file or pipe on Linux:
// CR LF back to LF, the bell kept.
std::string lfLines(const std::string& text);

// ---- DGSETUP's screens ------------------------------------------------------

// The settings screen ends in the main menu.
std::string settingsScreen(int minutes, char blankLock, char lock, char toggle);
inline const std::string MAIN_MENU =
    crlf("\n C = Change current settings.\n R = Restore default settings and save.\n Q = Quit.\n");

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

std::string delayPrompt(int minutes);   // waits for the line, no newline
std::string delayInForce(int minutes);  // written over the prompt
// The delay step whole: the intro, the prompt, the line input's echo up to
// its carriage return, and the prompt written over with the value now in force.
std::string delayStep(int shown, const std::string& echo, int inForce);
// What DOS's line input echoes for Ctrl-C before the program ends.
inline const std::string CTRL_C_ECHO = crlf("^C\n");

std::string hotkeyPrompt(int row);  // rows 0 to 2: blank-and-lock, lock, on/off
std::string hotkeyConfirmation(int row, const std::string& shown);
// The three hotkey steps, each showing its character of shown (any byte).
std::string hotkeySteps(const std::string& shown);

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

// ---- the messages on the error stream (both programs) ----------------------

std::string openError(const std::string& shownName);
// DGSET's: the same, then why.
enum class OpenWhy { NOT_FOUND, NO_PERMISSION, FOLDER, NAME_TOO_LONG, READ_ONLY, NOT_A_FILE, DEVICE_NAME };
std::string dgsetOpenError(const std::string& shownName, OpenWhy why);
// action: read, write or close
std::string fileError(const std::string& action, const std::string& shownName);
inline const std::string NOT_DIMGUARD = crlf("Oops! File to modify is not DIMGUARD!\n\a");
inline const std::string INPUT_ENDED = crlf("\nError! Keyboard input ended!\n\a");
inline const std::string RESIDENT_UPDATE_FAILED =
    crlf("Error! Can not update DIMGUARD in memory, it keeps its old settings!\n\a");
inline const std::string RESIDENT_SEARCH_FAILED = crlf("Error! Can not look for DIMGUARD in memory!\n\a");

// ---- DGSET -------------------------------------------------------------------

inline const std::string DGSET_USAGE = crlf(
    "DGSET ver. 1.2 - DIMGUARD's settings from a batch file or a script\n"
    "\n"
    "DGSET filename                 shows the settings, one key=value a line\n"
    "DGSET [/R] filename setting... changes them and saves them into the file\n"
    "DGSET /? or --version          this help, or the version\n"
    "\n"
    "  delay=M         minutes without activity before the screen blanks, 0-60\n"
    "  blank=X         hotkey (with Alt LeftShift) to blank and lock, a letter A-Z\n"
    "  lock=X          hotkey to lock keyboard and mouse, a letter A-Z\n"
    "  toggle=X        hotkey to switch DIMGUARD off and on, a letter A-Z\n"
    "                  (or word:HHHH for any keystroke word, in hex)\n"
    "  password=CODE   0 to 10 characters 0-9 and A-Z; password= for none\n"
    "  defaults        the default settings, then the others on the line\n"
    "  /R              after the save, update a DIMGUARD loaded in memory too\n"
    "\n"
    "Keys and letters in either case, each setting once. The whole line is\n"
    "checked before anything is written. Shown: delay ticks blank lock toggle\n"
    "blank_word lock_word toggle_word, and password=set or none, never itself.\n"
    "Options anywhere; -- ends them, for a file whose name starts with -.\n"
    "\n"
    "Exit status: 0 done or this help, 1 a bad command line or none, 255 the\n"
    "file or memory failed, or the file is not DIMGUARD (nothing was written).\n");

// The listing: each hotkey as listed (its letter as shown, or word:HHHH),
// the words as stored.
std::string dgsetListing(int minutes, unsigned ticks, const std::string& blank, const std::string& lock,
                         const std::string& toggle, unsigned blankWord, unsigned lockWord, unsigned toggleWord,
                         bool passwordSet);

// The refusals of a command line; shown is the word as the message names it.
std::string unknownSetting(const std::string& shown);
std::string badValue(const std::string& shown);
std::string givenTwice(const std::string& shown);
// An option neither program knows, named by its dashes and name, then the
// short usage.
std::string unknownOption(const std::string& shown);
// What --version shows: program is DGSET or DGSETUP.
std::string versionLine(const std::string& program);
// Why a disk image is in use: the line after the open error (DGSET) or the
// write error (a save that finds it in use).
inline const std::string IMAGE_EMULATOR_LOCK =
    crlf("the image is in use: an emulator holds its lock on it (QEMU does); close the emulator first\n");
inline const std::string IMAGE_OPEN_ELSEWHERE =
    crlf("the image is in use: another program has it open (DOSBox does while it is mounted); close it first\n");
inline const std::string IMAGE_CANNOT_TELL =
    crlf("the image may be in use: the system can not tell this user whether another program has it open\n");
// A disk image named as a plain file: after the open error, the names of
// the DIMGUARD.COM files inside, a line each, or that it holds none.
inline const std::string IMAGE_NAMED_PLAIN =
    crlf("a disk image, not a DOS program: name the DIMGUARD.COM inside it instead:\n");
inline const std::string IMAGE_NAMED_PLAIN_NONE =
    crlf("a disk image, not a DOS program, holding no DIMGUARD.COM: name the file inside it as IMAGE::PATH\n");
inline const std::string NO_FILE_NAMED = crlf("Error! No file named!\n\a");
inline const std::string RESIDENT_WITHOUT_SETTING = crlf("Error! /R copies a save, but no setting is given!\n\a");
// A DOS command tail that fills the PSP, its end perhaps cut, with no
// CMDLINE to hold the whole line.
inline const std::string COMMAND_LINE_TOO_LONG = crlf("Error! Command line too long!\n\a");
// DGSET's /R with no memory image to copy into: the save stands, status 0.
inline const std::string NO_MEMORY_NAMED =
    crlf("No memory image named (DGSETUP_MEMORY), so no DIMGUARD in memory was updated.\n");
inline const std::string LISTING_NOT_WRITTEN = crlf("Error! Can not write the settings listing!\n\a");
// Help or version asked for, and standard output would not take it.
inline const std::string HELP_NOT_WRITTEN = crlf("Error! Can not write the help text!\n\a");
inline const std::string VERSION_NOT_WRITTEN = crlf("Error! Can not write the version!\n\a");
// A setting word with no name in front, of which nothing may be shown.
inline const std::string NAMELESS_SETTING = crlf("Error! A setting begins with its name, as in delay=5!\n\a");
// DGSETUP given two words or more, where a shell expands wildcards.
inline const std::string ONE_NAME_ONLY_REFUSAL = crlf("Error! Give one file name, or none for DIMGUARD.COM!\n\a");

// A typed name as this build's messages show it: as typed on Linux,
// upper-cased where names are case-blind (the build's NAMES_AS_TYPED).
inline std::string shownName(std::string typed) {
#ifndef DGSETUP_NAMES_AS_TYPED
    for (char& c : typed)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
#endif
    return typed;
}
