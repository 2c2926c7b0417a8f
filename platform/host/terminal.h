// The host terminal as a PC console: what main sets up around the program.
#pragma once

// What a program's text is for.
enum class ConsoleText {
    SCREEN,  // DGSETUP's: "\n" as CR LF, as a raw terminal needs it, but as
             // LF on the error stream and in the help into a file or pipe;
             // every bell rung
    SCRIPT,  // DGSET's: "\n" as LF, Linux's line end; a bell only on a terminal
};

// Chooses, stream by stream, whether bytes are shown as CP437 glyphs: only
// on a terminal whose locale speaks UTF-8.
void consoleStart(bool utf8Locale, ConsoleText text);

// Puts the keyboard in raw mode (when standard input is a terminal) and
// installs the signal handlers that put it back.
void terminalStart(bool utf8Locale);

// Puts the terminal back as it was found. Safe to call more than once.
void terminalRestore();
