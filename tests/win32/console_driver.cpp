// Runs one program on this console as a user at its keyboard would: the
// keys go in as console input records, exactly as given, and afterwards the
// screen comes back as cells. For wine, whose console cannot be driven
// byte-exactly from a terminal.
//
//   console_driver KEYS SCREEN PROGRAM [ARGUMENT...]
//
// KEYS holds one key a line, hex: virtual key, scan code, UTF-16 character,
// control key state (ENHANCED_KEY among them); a line "ctrl-events" sends
// Ctrl-Break and Ctrl-C as the console's events (as conhost does for the
// real keys) before the keys go in. SCREEN gets the screen's rows
// from the top to the cursor's row, in UTF-8, blanks at their ends dropped,
// then "status N" (or "status timeout"), "unread N", the key presses the
// program left, and "mode BEFORE AFTER", the console input's mode before the
// program and after it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SHORT SCREEN_ROWS = 200;
constexpr SHORT SCREEN_COLUMNS = 80;
// Bounds for a program that hangs, with room for wine starting one on a
// loaded two-core machine; a program that works ends long before.
constexpr DWORD PROGRAM_TIMEOUT_MS = 90000;

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "console_driver: %s failed (error %lu)\n", what, GetLastError());
    ExitProcess(3);
}

bool sendControlEvents = false;

std::vector<INPUT_RECORD> readKeys(const wchar_t* path) {
    FILE* file = _wfopen(path, L"r");
    if (!file) fail("opening the keys");
    std::vector<INPUT_RECORD> records;
    char line[128];
    while (fgets(line, sizeof line, file)) {
        unsigned vk, scan, character, state;
        if (strncmp(line, "ctrl-events", 11) == 0) {
            sendControlEvents = true;
            continue;
        }
        if (sscanf(line, "%x %x %x %x", &vk, &scan, &character, &state) != 4) continue;
        INPUT_RECORD record = {};
        record.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        key.bKeyDown = TRUE;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = static_cast<WORD>(vk);
        key.wVirtualScanCode = static_cast<WORD>(scan);
        key.uChar.UnicodeChar = static_cast<WCHAR>(character);
        key.dwControlKeyState = state;
        records.push_back(record);
        key.bKeyDown = FALSE;
        records.push_back(record);
    }
    fclose(file);
    return records;
}

// The driver itself outlives the events it sends.
BOOL WINAPI ignoreControlEvent(DWORD) { return TRUE; }

std::string utf8(const wchar_t* text, int length) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// The command line for CreateProcess: each argument quoted as the C
// runtime's parser reads it back.
std::wstring commandLine(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 0; i < argc; ++i) {
        if (i) line += L' ';
        line += L'"';
        std::wstring argument = argv[i];
        size_t slashes = 0;
        for (wchar_t c : argument) {
            if (c == L'\\') {
                ++slashes;
                line += c;
                continue;
            }
            if (c == L'"') line.append(slashes + 1, L'\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes, L'\\');
        line += L'"';
    }
    return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: console_driver KEYS SCREEN PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(input, &mode)) fail("finding the console");
    std::vector<INPUT_RECORD> keys = readKeys(argv[1]);

    // A clean screen, tall enough that nothing scrolls away.
    COORD size = {SCREEN_COLUMNS, SCREEN_ROWS};
    SetConsoleScreenBufferSize(screen, size);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) fail("reading the screen's size");
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done;
    FillConsoleOutputCharacterW(screen, L' ', cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(screen, COORD{0, 0});
    FlushConsoleInputBuffer(input);

    // The program must leave the console's keyboard as it found it.
    DWORD modeBefore = 0;
    GetConsoleMode(input, &modeBefore);
    std::wstring line = commandLine(argc - 3, argv + 3);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        fail("starting the program");

    // The keys go in once the program has made the console its keyboard
    // (processed input off), so that a Ctrl-C among them is a key it reads.
    // A program that never does gets them after the wait all the same.
    for (DWORD waited = 0; waited < PROGRAM_TIMEOUT_MS; waited += 10) {
        if (GetConsoleMode(input, &mode) && !(mode & ENABLE_PROCESSED_INPUT)) break;
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
    }
    if (sendControlEvents) {
        SetConsoleCtrlHandler(ignoreControlEvent, TRUE);
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(200);
    }
    DWORD written = 0;
    if (!keys.empty() && !WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written))
        fail("queueing the keys");

    char status[32];
    if (WaitForSingleObject(process.hProcess, PROGRAM_TIMEOUT_MS) == WAIT_OBJECT_0) {
        DWORD code;
        GetExitCodeProcess(process.hProcess, &code);
        snprintf(status, sizeof status, "status %lu", code);
    } else {
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, INFINITE);
        snprintf(status, sizeof status, "status timeout");
    }
    DWORD modeAfter = 0;
    GetConsoleMode(input, &modeAfter);
    // Presses only: the last key's release is never waited for.
    DWORD events = 0;
    GetNumberOfConsoleInputEvents(input, &events);
    std::vector<INPUT_RECORD> left(events + 1);
    DWORD peeked = 0;
    PeekConsoleInputW(input, left.data(), events, &peeked);
    unsigned long unread = 0;
    for (DWORD i = 0; i < peeked; ++i)
        if (left[i].EventType == KEY_EVENT && left[i].Event.KeyEvent.bKeyDown) ++unread;

    if (!GetConsoleScreenBufferInfo(screen, &info)) fail("reading the screen");
    std::string shown;
    std::vector<wchar_t> row(static_cast<size_t>(info.dwSize.X));
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD got = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &got);
        while (got > 0 && row[got - 1] == L' ') --got;
        shown += utf8(row.data(), static_cast<int>(got));
        shown += '\n';
    }
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out) fail("writing the screen");
    fprintf(out, "%s%s\nunread %lu\nmode %lx %lx\n", shown.c_str(), status, unread, modeBefore, modeAfter);
    fclose(out);
    return 0;
}
