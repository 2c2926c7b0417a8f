// Program start for the tiny model: CS=DS=ES=SS=PSP. Clears .bss, turns the
// PSP command tail into argc/argv the way a DOS C runtime does, runs the
// program and ends with its status.
#include <cstddef>
#include <cstdint>

#include "../exit.h"

int runProgram(int argc, const char* const* argv);

extern "C" {
extern uint8_t bssStart[], bssEnd[];
extern const volatile uint8_t commandTail[];  // PSP offset 80h: length byte, text, CR
[[noreturn]] void startProgram();
}

// The generated code addresses the stack through ESP, so its top half must be
// clear; nothing may run before .bss is zeroed.
asm(".section .startup, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movzwl %sp, %esp\n"
    "    movw $bssStart, %di\n"
    "    movw $bssEnd, %cx\n"
    "    subw %di, %cx\n"
    "    xorb %al, %al\n"
    "    rep stosb\n"
    "    calll startProgram\n");

namespace {

constexpr size_t TAIL_CAPACITY = 127;
constexpr size_t MAX_ARGUMENTS = TAIL_CAPACITY / 2 + 1;

char words[TAIL_CAPACITY + 1];
const char* arguments[MAX_ARGUMENTS + 2];

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void startProgram() {
    size_t length = commandTail[0];
    if (length > TAIL_CAPACITY) length = TAIL_CAPACITY;
    int argc = 0;
    arguments[argc++] = "DGSETUP";
    bool inWord = false;
    for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(commandTail[1 + i]);
        if (c == '\r') break;
        if (isBlank(c)) {
            inWord = false;
            continue;
        }
        // Every word keeps the blank behind it, turned into its terminator.
        words[i] = c;
        if (!inWord) arguments[argc++] = &words[i];
        inWord = true;
    }
    arguments[argc] = nullptr;
    exitProgram(runProgram(argc, arguments));
}
