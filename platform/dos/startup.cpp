// Program start for the tiny model: CS=DS=ES=SS=PSP. Checks for a 386,
// clears .bss, makes critical errors fail, turns the PSP command tail into
// argc/argv the way a DOS C runtime does, runs the program and ends with its
// status.
#include <cstddef>
#include <cstdint>

#include "../console_text.h"
#include "../exit.h"
#include "../exit_status.h"
#include "../memory.h"
#include "../program_entry.h"
#include "interrupt_vector.h"

#ifndef DOS_PROGRAM_NAME
#error "DOS_PROGRAM_NAME (the program's own name, as DGSETUP) comes from the build"
#endif

extern "C" {
extern uint8_t bssStart[], bssEnd[];
extern const volatile uint8_t commandTail[];        // PSP offset 80h: length byte, text, CR
extern const volatile uint16_t environmentSegment;  // PSP offset 2Ch
[[noreturn]] void startProgram();
}

// Everything the compiler makes needs a 386, so the processor is checked
// first, in code an 8086 runs as well: 16-bit operands only, up to
// processorChecked. FLAGS bits 12-15 always read as set on an 8086/8088
// (and 80186), and as clear on a 286 in real mode; a 386 lets NT and IOPL
// (bits 12-14) change. Every program on this start says it by its own name.
asm(".section .startup, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    pushfw\n"
    "    popw %bx\n"
    "    movw %bx, %ax\n"
    "    andb $0x0F, %ah\n"
    "    pushw %ax\n"
    "    popfw\n"
    "    pushfw\n"
    "    popw %ax\n"
    "    movw %bx, %cx\n"
    "    orb $0x70, %ch\n"
    "    pushw %cx\n"
    "    popfw\n"
    "    pushfw\n"
    "    popw %cx\n"
    "    pushw %bx\n"
    "    popfw\n"
    "    cmpb $0xF0, %ah\n"
    "    jae tooOld\n"
    "    testb $0x70, %ch\n"
    "    jnz processorChecked\n"
    "tooOld:\n"
    "    movw $0x4000, %ax\n"
    "    movw $2, %bx\n"
    "    movw $(processorFloorEnd - processorFloorText), %cx\n"
    "    movw $processorFloorText, %dx\n"
    "    int $0x21\n"
    "    movw $0x4CFF, %ax\n"
    "    int $0x21\n"
    ".pushsection .rodata\n"
    "processorFloorText:\n"
    "    .ascii \"" DOS_PROGRAM_NAME
    " needs an 80386 or later.\\r\\n\"\n"
    "processorFloorEnd:\n"
    ".popsection\n"
    // The generated code addresses the stack through ESP, so its top half
    // must be clear; nothing may run before .bss is zeroed.
    "processorChecked:\n"
    "    cld\n"
    "    movzwl %sp, %esp\n"
    "    movw $bssStart, %di\n"
    "    movw $bssEnd, %cx\n"
    "    subw %di, %cx\n"
    "    xorb %al, %al\n"
    "    rep stosb\n"
    "    calll startProgram\n");

namespace {

constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;

extern "C" void failCriticalError();

// A critical error (a write-protected or missing disk) fails the DOS call
// that met it, so it comes back to us as that call's error, never as a
// question to the user nor as a write that seems done. Where DOS does not
// allow Fail for an error it aborts the program instead.
asm(".text\n"
    "failCriticalError:\n"
    "    movb $3, %al\n"
    "    iretw\n");

constexpr size_t TAIL_CAPACITY = 127;

constexpr bool sameText(const char* a, const char* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// DOS keeps at most 126 characters of a command tail, and a shell cuts a
// longer line without a word. DGSET checks its whole line before anything
// is written, so a tail that fills the PSP is refused: a cut password or
// delay would be stored as if given. Unless the shell's CMDLINE holds the
// whole line and begins as the tail does. DGSETUP takes one name and keeps
// the tail as it is.
constexpr bool LINE_MUST_BE_WHOLE = sameText(DOS_PROGRAM_NAME, "DGSET");
constexpr size_t FULL_TAIL = 0x7E;
constexpr size_t LINE_CAPACITY = LINE_MUST_BE_WHOLE ? 255 : TAIL_CAPACITY;
constexpr char CMDLINE_NAME[] = "CMDLINE=";
constexpr uint16_t ENVIRONMENT_MAX = 0x8000;  // DOS's own limit is 32 KiB

constexpr size_t MAX_ARGUMENTS = LINE_CAPACITY / 2 + 1;

char words[LINE_CAPACITY + 1];
const char* arguments[MAX_ARGUMENTS + 2];

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char environmentByte(uint16_t at) {
    char c = 0;
    if (memoryRead(environmentSegment, at, &c, 1) != MemoryResult::OK) return 0;
    return c;
}

// The offset of CMDLINE's value in the environment, or 0 when there is none.
uint16_t findCmdline() {
    if (environmentSegment == 0) return 0;
    uint16_t at = 0;
    while (at < ENVIRONMENT_MAX && environmentByte(at) != 0) {
        size_t k = 0;
        while (CMDLINE_NAME[k] != 0 && environmentByte(static_cast<uint16_t>(at + k)) == CMDLINE_NAME[k]) ++k;
        if (CMDLINE_NAME[k] == 0) return static_cast<uint16_t>(at + k);
        while (at < ENVIRONMENT_MAX && environmentByte(at) != 0) ++at;
        ++at;
    }
    return 0;
}

// Puts CMDLINE's line behind the program's name in words when it begins
// with the tail words holds (length characters); its length, or -1.
int wholeLine(size_t length) {
    uint16_t at = findCmdline();
    if (at == 0) return -1;
    while (isBlank(environmentByte(at))) ++at;
    while (environmentByte(at) != 0 && !isBlank(environmentByte(at))) ++at;  // the program's name
    size_t skipped = 0;
    while (skipped < length && isBlank(words[skipped])) ++skipped;
    while (isBlank(environmentByte(at))) ++at;
    size_t n = 0;
    for (char c; (c = environmentByte(static_cast<uint16_t>(at + n))) != 0; ++n) {
        if (n == LINE_CAPACITY) return -1;
        if (skipped + n < length && c != words[skipped + n]) return -1;
        words[n] = c;
    }
    return skipped + n < length ? -1 : static_cast<int>(n);
}

}  // namespace

void startProgram() {
    // Fail came with DOS 3.0; an older DOS keeps its own question. DOS puts
    // the vector back from the PSP when we end.
    uint16_t version = 0x3000;
    asm volatile("int $0x21" : "+a"(version) : : "bx", "cx");
    if (static_cast<uint8_t>(version) >= 3) setVectorHere(CRITICAL_ERROR_VECTOR, &failCriticalError);
    size_t length = commandTail[0];
    if (length > TAIL_CAPACITY) length = TAIL_CAPACITY;
    for (size_t i = 0; i < length; ++i) {
        words[i] = static_cast<char>(commandTail[1 + i]);
        if (words[i] == '\r') length = i;
    }
    if constexpr (LINE_MUST_BE_WHOLE) {
        if (commandTail[0] >= FULL_TAIL) {
            int whole = wholeLine(length);
            if (whole < 0) {
                reportError("Error! Command line too long!\n\a");
                exitProgram(STATUS_HELP);
            }
            length = static_cast<size_t>(whole);
        }
    }
    int argc = 0;
    arguments[argc++] = DOS_PROGRAM_NAME;
    bool inWord = false;
    for (size_t i = 0; i < length; ++i) {
        char c = words[i];
        if (isBlank(c)) {
            // Every word keeps the blank behind it, turned into its terminator.
            words[i] = 0;
            inWord = false;
            continue;
        }
        if (!inWord) arguments[argc++] = &words[i];
        inWord = true;
    }
    words[length] = 0;
    arguments[argc] = nullptr;
    exitProgram(runProgram(argc, arguments));
}
