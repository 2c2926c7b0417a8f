// The keyboard: console input records while standard input is a console,
// else the bytes of whatever it is (a pipe, a file, NUL). The console is
// made the program's keyboard at the first key and put back at the end.
#include <windows.h>

#include "../console.h"
#include "../exit.h"
#include "../keyboard.h"
#include "../pc/byte_keys.h"
#include "../pc/pc_keyboard.h"
#include "key_events.h"

namespace {

enum class Input { UNKNOWN, CONSOLE, BYTES, NONE };
Input input = Input::UNKNOWN;
HANDLE inputHandle = nullptr;

DWORD savedMode = 0;
volatile LONG modeChanged = 0;

KeystrokeWord repeatedWord = 0;
unsigned repeatsLeft = 0;

ByteKeys byteKeys;
char bytes[256];
DWORD bytesHeld = 0;
DWORD nextByte = 0;

void restoreMode() {
    if (InterlockedExchange(&modeChanged, 0)) SetConsoleMode(inputHandle, savedMode);
}

// Ctrl-C and Ctrl-Break while keys are read from the console end nothing
// (Ctrl-C then arrives as a key, processed input being off); a closing
// console ends the program, its keyboard put back first.
BOOL WINAPI controlEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    restoreMode();
    return FALSE;
}

Input findInput() {
    inputHandle = GetStdHandle(STD_INPUT_HANDLE);
    if (inputHandle == nullptr || inputHandle == INVALID_HANDLE_VALUE) return Input::NONE;
    if (!GetConsoleMode(inputHandle, &savedMode)) return Input::BYTES;
    // Keys one by one, unechoed, Ctrl-C among them; no mouse or window
    // events, and no terminal sequences in place of keys.
    SetConsoleCtrlHandler(controlEvent, TRUE);
    DWORD keysOnly =
        savedMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    if (SetConsoleMode(inputHandle, keysOnly)) InterlockedExchange(&modeChanged, 1);
    return Input::CONSOLE;
}

[[noreturn]] void endOfInput() {
    writeText(Stream::STANDARD_ERROR, INPUT_ENDED_MESSAGE, sizeof INPUT_ENDED_MESSAGE - 1);
    exitProgram(STATUS_INPUT_ENDED);
}

KeystrokeWord consoleKey() {
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(inputHandle, &record, 1, &got) || got == 0) endOfInput();
        if (record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        ConsoleKey key = {event.bKeyDown != FALSE, event.wVirtualKeyCode, event.wVirtualScanCode,
                          static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState};
        KeystrokeWord word = consoleKeyWord(key);
        if (word == NO_WORD) continue;
        // A held key: the console counts its repeats in one event.
        repeatedWord = word;
        repeatsLeft = event.wRepeatCount > 1 ? event.wRepeatCount - 1u : 0u;
        return word;
    }
}

KeystrokeWord byteKey() {
    for (;;) {
        if (nextByte == bytesHeld) {
            // End of file, a closed pipe or a failed read all end the keys.
            if (!ReadFile(inputHandle, bytes, sizeof bytes, &bytesHeld, nullptr) || bytesHeld == 0) endOfInput();
            nextByte = 0;
        }
        KeystrokeWord word = byteKeyWord(byteKeys, static_cast<uint8_t>(bytes[nextByte++]));
        if (word != NO_WORD) return word;
    }
}

}  // namespace

KeystrokeWord readKey(KeyKind) {
    if (input == Input::UNKNOWN) input = findInput();
    if (repeatsLeft > 0) {
        --repeatsLeft;
        return repeatedWord;
    }
    switch (input) {
        case Input::CONSOLE: return consoleKey();
        case Input::BYTES: return byteKey();
        default: endOfInput();
    }
}

void exitProgram(int status) {
    restoreMode();
    ExitProcess(static_cast<UINT>(status));
}
