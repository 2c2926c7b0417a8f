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

#define MEMORY_KEPT 0x1000           /* paragraphs: our own 64 KiB */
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

    movb $0x4A, %ah                /* keep 64 KiB, give the rest to the child */
    movw $MEMORY_KEPT, %bx
    int $0x21
    jc cannotRun

    movw %cs, childTail_seg
    movw %cs, fcb1_seg
    movw %cs, fcb2_seg
    /* The child meets what programs before it may leave behind: the
       memory it is loaded into full of old bytes (128 KiB of it, past its
       environment and all of its 64 KiB), the direction flag set and the
       top half of ESP not clear. Its start must put each right. */
    movw %cs, %ax
    addw $MEMORY_KEPT + 1, %ax
    movw $2, %dx
1:  movw %ax, %es
    xorw %di, %di
    movw $0x8000, %cx
    movw %ax, %bx
    movw $0xA5A5, %ax
    rep stosw
    leaw 0x1000(%bx), %ax
    decw %dx
    jnz 1b
    movw %cs, %ax
    movw %ax, %es
    orl $0x5A5A0000, %esp
    movw %sp, savedStack
    movw $0x4B00, %ax
    movw programName, %dx
    movw $parameters, %bx
    std
    int $0x21
    cld
    /* DOS 2 loses SS:SP across exec; the flags still tell. */
    cli
    movw %cs, %bp
    movw %bp, %ss
    movw %cs:savedStack, %sp
    sti
    movw %bp, %ds
    movw %bp, %es
    jc cannotRun

    movb $0x4D, %ah
    int $0x21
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

/* The next word of the tail at SI (CX bytes left): blanks and tabs
   skipped, DI its start, the byte that ended it kept in `separator` (CR at
   the end of the tail) and replaced by a zero; SI and CX past it. */
nextWord:
    jcxz 2f
    cmpb $' ', (%si)
    je 1f
    cmpb $'\t', (%si)
    jne 2f
1:  incw %si
    decw %cx
    jmp nextWord
2:  movw %si, %di
3:  jcxz 4f
    cmpb $' ', (%si)
    jbe 4f
    incw %si
    decw %cx
    jmp 3b
4:  movb $'\r', separator
    jcxz 5f
    movb (%si), %al
    movb %al, separator
    movb $0, (%si)
    incw %si                       /* on behind the separator */
    decw %cx
    ret
5:  movb $0, (%si)                 /* over the CR behind the tail */
    ret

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
savedStack:     .word 0
childEnd:       .word 0
parameters:     .word 0            /* the environment: a copy of ours */
                .word childTail
childTail_seg:  .word 0
                .word 0x5C         /* the FCBs: our own, as DOS set them up */
fcb1_seg:       .word 0
                .word 0x6C
fcb2_seg:       .word 0
separator:      .byte 0
usageText:      .ascii "usage: ERRTO ERRFILE STATFILE PROGRAM.EXE [ARGUMENTS]\r\n$"

    .section .bss
statText:       .skip 16
childTail:      .skip 130
