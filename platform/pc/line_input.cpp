// DOS buffered keyboard input, built on readKey: what int 21h function 0Ah
// does on a real DOS, for platforms that have no DOS underneath.
#include "../console.h"
#include "../exit.h"
#include "../keyboard.h"

namespace {

constexpr char CTRL_C = 0x03;

void echo(const char* text, size_t length) { writeText(Stream::STANDARD_OUTPUT, text, length); }

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

// DOS shows a control character as ^ and its letter, two columns wide.
void echoCharacter(char c) {
    if (isControl(c)) {
        char shown[2] = {'^', static_cast<char>(c + '@')};
        echo(shown, 2);
    } else {
        echo(&c, 1);
    }
}

}  // namespace

size_t readLine(char* line, size_t max) {
    size_t count = 0;
    for (;;) {
        KeystrokeWord key = readKey(KeyKind::LINE);
        char c = static_cast<char>(key & 0xFF);
        if (key == KEY_ENTER) {
            echo("\r", 1);
            break;
        }
        if (c == CTRL_C) {
            // Nothing has been written yet; DOS ends the program here.
            echo("^C\n", 3);
            exitProgram(STATUS_INTERRUPTED);
        }
        if (key == KEY_BACKSPACE) {
            if (count > 0) {
                bool wide = isControl(line[--count]);
                echo(wide ? "\b \b\b \b" : "\b \b", wide ? 6 : 3);
            }
            continue;
        }
        if (key == KEY_ESC) {
            // The line is dropped and typing starts again on the next one.
            echo("\\\n", 2);
            count = 0;
            continue;
        }
        if (c == 0) continue;  // function and cursor keys put nothing in the line
        if (count >= max) {
            echo("\a", 1);
            continue;
        }
        line[count++] = c;
        echoCharacter(c);
    }
    line[count] = 0;
    return count;
}
