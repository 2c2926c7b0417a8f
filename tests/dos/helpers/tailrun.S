/* TAILRUN: runs a program with a command tail read from a file, for the
   tests: a tail of any length the PSP holds, as no shell hands one over
   (DOSBox's shell cuts a long line to 126 characters, FreeCOM refuses it).

   TAILRUN PROGRAM.EXE TAILFILE [ENVFILE]

   TAILFILE's bytes (127 at most) are the tail, its length byte their
   count. ENVFILE, when named, is the child's whole environment (strings,
   each ending in a zero, then a zero). The status is the child's code, or
   254 when it could not be run. */

#include "run_child.inc"

#define TAIL_LENGTH 0x80
#define TAIL 0x81
#define TAIL_MAX 127
#define ENVIRONMENT_MAX 1024

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    movw $TAIL, %si
    movzbw TAIL_LENGTH, %cx
    call nextWord
    movw %di, programName
    call nextWord
    movw %di, tailName
    call nextWord
    movw %di, environmentName
    movw tailName, %di
    cmpb $0, (%di)
    je failed

    movw tailName, %dx
    movw $childTail + 1, %di
    movw $TAIL_MAX, %cx
    call readFile
    jc failed
    movw %ax, %bx
    movb %al, childTail
    movb $'\r', childTail + 1(%bx)

    movw environmentName, %dx
    movw %dx, %di
    cmpb $0, (%di)
    je 1f
    movw $environment, %di
    movw $ENVIRONMENT_MAX - 2, %cx
    call readFile
    jc failed
    movw %ax, %bx
    movw $0, environment(%bx)      /* ends the block whatever the file held */
    movw $environment, %ax         /* paragraph-aligned: its segment */
    shrw $4, %ax
    movw %cs, %bx
    addw %bx, %ax
    movw %ax, parameters
1:
    runChild failed
    movb $0x4C, %ah
    int $0x21
failed:
    movw $0x4CFE, %ax
    int $0x21

    nextWordRoutine

/* Reads at most CX bytes of the file named at DX into DI: AX the count,
   carry set when it could not be opened or read. */
readFile:
    pushw %cx
    movw $0x3D00, %ax
    int $0x21
    popw %cx
    jc 1f
    movw %ax, %bx
    movw %di, %dx
    movb $0x3F, %ah
    int $0x21
    pushfw
    pushw %ax
    movb $0x3E, %ah
    int $0x21
    popw %ax
    popfw
1:  ret

    .balign 2
programName:     .word 0
tailName:        .word 0
environmentName: .word 0
    runChildData
separator:       .byte 0

    .bss
childTail:       .space TAIL_MAX + 2
    .balign 16
environment:     .space ENVIRONMENT_MAX
