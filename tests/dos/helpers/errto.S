/* ERRTO: runs a program with its error stream in a file, for the tests
   (neither DOSBox's shell nor FreeCOM can redirect handle 2).

   ERRTO ERRFILE STATFILE PROGRAM.EXE [ARGUMENTS]

   ERRFILE is created and handle 2 moved onto it, then PROGRAM runs with
   the rest of the command line, byte for byte (tabs too). STATFILE gets
   the child's end as "TYPE CODE" in decimal (int 21h 4Dh: type 0 normal,
   1 Ctrl-C, 2 critical error, 3 resident), or "X ERROR" when it could not
   be run. The status is the child's code, or 254 when it could not run.
   The child starts as programs before it may leave a machine: old bytes
   in its memory, the direction flag set, ESP's top half not clear. */

#include "run_child.inc"

#define TAIL_LENGTH 0x80
#define TAIL 0x81

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    movw $TAIL, %si
    movzbw TAIL_LENGTH, %cx
    call nextWord
    movw %di, errName
    call nextWord
    movw %di, statName
    call nextWord
    movw %di, programName
    cmpb $0, (%di)
    je usage

    /* The child's tail: the byte that ended the program's name and all
       that follows it, then a CR. */
    movw $childTail + 1, %di
    xorw %ax, %ax
    cmpb $'\r', separator
    je tailDone
    movb separator, %al
    stosb
    movw %cx, %ax
    incw %ax
    rep movsb
tailDone:
    movb $'\r', (%di)
    movb %al, childTail

    movw $0x3C00, %ax              /* create ERRFILE */
    xorw %cx, %cx
    movw errName, %dx
    int $0x21
    jc cannotRun
    movw %ax, %bx
    movb $0x46, %ah                /* handle 2 becomes that file */
    movw $2, %cx
    int $0x21
    jc cannotRun
    movb $0x3E, %ah
    int $0x21

    runChild cannotRun
    movw %ax, childEnd
    movw $statText, %di
    movb %ah, %al
    call putDecimal
    movb $' ', (%di)
    incw %di
    movb childEnd, %al
    call putDecimal
    call writeStatus
    movb childEnd, %al
    jmp finish

cannotRun:
    movw $statText, %di
    movb $'X', (%di)
    movb $' ', 1(%di)
    addw $2, %di
    call putDecimal
    call writeStatus
    movb $254, %al
finish:
    movb $0x4C, %ah
    int $0x21

usage:
    movb $0x09, %ah
    movw $usageText, %dx
    int $0x21
    movw $0x4CFE, %ax
    int $0x21

    nextWordRoutine

/* AL as decimal at DI, DI moved on. */
putDecimal:
    xorb %ah, %ah
    movb $10, %bl
    divb %bl
    movb %ah, %dl                  /* ones */
    xorb %ah, %ah
    divb %bl                       /* AL hundreds, AH tens */
    movb %ah, %dh
    testb %al, %al
    jz 1f
    addb $'0', %al
    stosb
    jmp 2f                         /* tens shown after hundreds, even 0 */
1:  testb %dh, %dh
    jz 3f
2:  movb %dh, %al
    addb $'0', %al
    stosb
3:  movb %dl, %al
    addb $'0', %al
    stosb
    ret

writeStatus:
    movw $0x0A0D, (%di)
    addw $2, %di
    movw %di, %cx
    subw $statText, %cx
    pushw %cx
    movw $0x3C00, %ax
    xorw %cx, %cx
    movw statName, %dx
    int $0x21
    popw %cx
    jc 1f
    movw %ax, %bx
    movb $0x40, %ah
    movw $statText, %dx
    int $0x21
    movb $0x3E, %ah
    int $0x21
1:  ret

    .balign 2
errName:        .word 0
statName:       .word 0
programName:    .word 0
childEnd:       .word 0
    runChildData
separator:      .byte 0
usageText:      .ascii "usage: ERRTO ERRFILE STATFILE PROGRAM.EXE [ARGUMENTS]\r\n$"

    .section .bss
statText:       .skip 16
childTail:      .skip 130
