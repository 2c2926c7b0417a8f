// Program start for the tiny model: CS=DS=ES=SS=PSP. Checks for a 386,
// clears .bss, makes critical errors fail, turns the PSP command tail into
// argc/argv the way a DOS C runtime does, runs the program and ends with its
// status.
#include <cstddef>
#include <cstdint>

#include "../exit.h"
#include "../program_entry.h"
#include "interrupt_vector.h"

#ifndef DOS_PROGRAM_NAME
#error "DOS_PROGRAM_NAME (the program's own name, as DGSETUP) comes from the build"
#endif

extern "C" {
extern uint8_t bssStart[], bssEnd[];
extern const volatile uint8_t commandTail[];  // PSP offset 80h: length byte, text, CR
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
    "    .ascii \"" DOS_PROGRAM_NAME " needs an 80386 or later.\\r\\n\"\n"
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
constexpr size_t MAX_ARGUMENTS = TAIL_CAPACITY / 2 + 1;

char words[TAIL_CAPACITY + 1];
const char* arguments[MAX_ARGUMENTS + 2];

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void startProgram() {
    // Fail came with DOS 3.0; an older DOS keeps its own question. DOS puts
    // the vector back from the PSP when we end.
    uint16_t version = 0x3000;
    asm volatile("int $0x21" : "+a"(version) : : "bx", "cx");
    if (static_cast<uint8_t>(version) >= 3) setVectorHere(CRITICAL_ERROR_VECTOR, &failCriticalError);
    size_t length = commandTail[0];
    if (length > TAIL_CAPACITY) length = TAIL_CAPACITY;
    int argc = 0;
    arguments[argc++] = DOS_PROGRAM_NAME;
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
