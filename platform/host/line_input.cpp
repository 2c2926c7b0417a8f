// DOS buffered keyboard input, built on readKey: what int 21h function 0Ah
// does on a real DOS, for platforms that have no DOS underneath.
#include "../console.h"
#include "../exit.h"
#include "../keyboard.h"

namespace {

constexpr KeystrokeWord KEY_ENTER = 0x1C0D;
constexpr KeystrokeWord KEY_BACKSPACE = 0x0E08;
constexpr char CTRL_C = 0x03;

void echo(const char* text, size_t length) { writeText(Stream::OUTPUT, text, length); }

}  // namespace

size_t readLine(char* line, size_t max) {
    size_t count = 0;
    for (;;) {
        KeystrokeWord key = readKey();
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
                --count;
                echo("\b \b", 3);
            }
            continue;
        }
        if (c == 0) continue;  // function and cursor keys put nothing in the line
        if (count >= max) {
            echo("\a", 1);
            continue;
        }
        line[count++] = c;
        echo(&c, 1);
    }
    line[count] = 0;
    return count;
}
