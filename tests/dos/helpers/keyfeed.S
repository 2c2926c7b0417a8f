/* KEYFEED: types a script of keystrokes into whatever reads the keyboard
   through int 16h, for the DOS tests.

   KEYFEED FILE  loads FILE: keystroke words in hex (scan code high,
                 character low), blank- or line-separated, ";" to the end of
                 a line is a comment. The first run stays resident; later
                 runs load into the resident copy and start it afresh.
   KEYFEED       reports on the last script through the exit status:
                 0 every key read and no more asked for, 1 keys left over,
                 2 more keys asked for than there were, 3 not resident,
                 5 the BIOS break flag was left set (a Ctrl-Break that
                 reached DOS); the report clears the flag.

   The words are those of the extended functions: a gray key as xxE0, F11
   and F12 as 85xx to 8Cxx, Alt with punctuation as xxF0. Functions 10h and
   11h give them as written; 00h and 01h give them the way the BIOS's old
   functions do: a gray key as xx00, and a word they cannot express (a scan
   code above 84h, or a character F0h with a scan code) passed over and
   gone. Functions 00h and 10h take the next key; 01h and 11h look at it and
   report none once the script is spent.

   The word 0000 is Ctrl-Break, pressed while a program waits for a key:
   the read that reaches it sets the BIOS break flag (bit 7 of 0040:0071),
   calls int 1Bh and then gives 0000h, as the BIOS does; a look at it
   (01h, 11h) sees no key yet.

   A read past the end gets Esc and Enter by turns, which ends every prompt
   and menu of DGSETUP, so a wrong script finishes its run instead of
   hanging it. */

#define MAX_KEYS 256
#define SCRIPT_LIMIT 8192
#define QUERY 0xF54B              /* AX for "are you there?" */
#define PRESENT 0x4B46            /* the answer, "KF" */
#define ZERO_FLAG 0x0040
#define FUNCTION_PEEK 0x01        /* 01h, 11h: look, do not take */
#define FUNCTION_EXTENDED 0x10    /* 10h, 11h: the words as written */
#define BIOS_DATA 0x40
#define BREAK_BYTE 0x71           /* in the BIOS data segment */
#define BREAK_FLAG 0x80

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    jmp install

    .balign 2
previous:   .word 0, 0            /* the int 16h handler behind us */
keyCount:   .word 0
nextKey:    .word 0
overrun:    .word 0
keys:       .fill MAX_KEYS * 2, 1, 0

handler:
    cmpw $QUERY, %ax
    je query
    testb $~(FUNCTION_PEEK | FUNCTION_EXTENDED), %ah  /* 00h, 01h, 10h, 11h */
    jz keyFunction
    ljmp *%cs:previous

keyFunction:
    pushw %bp
    pushw %bx
    pushw %cx
    movw %sp, %bp                 /* the caller's flags are at 10(%bp) */
    movb %ah, %cl                 /* the function */
take:
    movw %cs:nextKey, %bx
    cmpw %cs:keyCount, %bx
    jae spent
    shlw $1, %bx
    movw %cs:keys(%bx), %ax
    testb $FUNCTION_EXTENDED, %cl
    jnz taken
    testb %ah, %ah                /* an Alt-keypad character keeps its code */
    jz taken
    cmpb $0x84, %ah
    ja passOver
    cmpb $0xF0, %al
    je passOver
    cmpb $0xE0, %al
    jne taken
    movb $0, %al                  /* a gray key in its old form */
    jmp taken
passOver:
    incw %cs:nextKey
    jmp take
taken:
    testb $FUNCTION_PEEK, %cl
    jnz peekAt
    incw %cs:nextKey
    testw %ax, %ax
    jnz done
    call raiseBreak
    jmp done
peekAt:
    testw %ax, %ax                /* Ctrl-Break: not pressed yet */
    jz none
    andw $~ZERO_FLAG, 10(%bp)
    jmp done
spent:
    testb $FUNCTION_PEEK, %cl
    jnz none
    incw %cs:overrun
    movw $0x011B, %ax             /* Esc */
    testb $1, %cs:overrun
    jnz done
    movw $0x1C0D, %ax             /* Enter */
    jmp done
none:
    orw $ZERO_FLAG, 10(%bp)
done:
    popw %cx
    popw %bx
    popw %bp
    iret

/* Ctrl-Break the BIOS's way: the flag, then int 1Bh; AX is 0000h after. */
raiseBreak:
    pushw %ds
    pushw $BIOS_DATA
    popw %ds
    orb $BREAK_FLAG, BREAK_BYTE
    popw %ds
    int $0x1B
    xorw %ax, %ax
    ret

query:
    movw $PRESENT, %ax
    pushw %cs
    popw %es
    iret
residentEnd:

/* Everything below is gone once the program stays resident. */

install:
    cld
    /* The script's name: the command tail with blanks skipped, ASCIIZ. */
    movw $0x81, %si
    movzbw 0x80, %cx
skipBlanks:
    movw %si, %di
    jcxz nameEnd
    movb (%si), %al
    cmpb $' ', %al
    je 1f
    cmpb $'\t', %al
    jne nameStart
1:  incw %si
    decw %cx
    jmp skipBlanks
nameStart:
    movw %si, %di
findEnd:
    jcxz nameEnd
    movb (%di), %al
    cmpb $' ', %al
    jbe nameEnd
    incw %di
    decw %cx
    jmp findEnd
nameEnd:
    movw %si, scriptName
    movb $0, (%di)

    pushw %cs
    popw %es
    movw $QUERY, %ax
    int $0x16
    cmpw $PRESENT, %ax
    jne notResident
    movb $1, resident
notResident:
    cmpw %si, %di                 /* no name at all: a report */
    je report
    jmp loadScript

report:
    movb $3, %al
    cmpb $0, resident
    je finish
    pushw %ds
    pushw $BIOS_DATA
    popw %ds
    movb BREAK_BYTE, %ah
    andb $~BREAK_FLAG, BREAK_BYTE
    popw %ds
    movb $5, %al
    testb $BREAK_FLAG, %ah
    jnz finish
    movb $2, %al
    cmpw $0, %es:overrun
    jne finish
    movb $1, %al
    movw %es:nextKey, %bx
    cmpw %es:keyCount, %bx
    jb finish
    movb $0, %al
finish:
    movb $0x4C, %ah
    int $0x21

loadScript:
    movw $0x3D00, %ax
    movw scriptName, %dx
    int $0x21
    jc cannotRead
    movw %ax, %bx
    movb $0x3F, %ah
    movw $SCRIPT_LIMIT, %cx
    movw $scriptText, %dx
    int $0x21
    jc cannotRead
    movw %ax, %cx
    movb $0x3E, %ah
    int $0x21
    cmpw $SCRIPT_LIMIT, %cx       /* a full buffer may have cut the script */
    jae badScript

    /* Parse into ES:keys, which is the resident copy's table when there is
       one, else our own. SI: text, CX: bytes left, BX: keys stored, DX: the
       word being read, BP: its digits. */
    movw $scriptText, %si
    xorw %bx, %bx
    xorw %dx, %dx
    xorw %bp, %bp
nextChar:
    jcxz endOfText
    lodsb
    decw %cx
    cmpb $';', %al
    je comment
    cmpb $' ', %al
    jbe separator
    call hexDigit
    jc badScript
    shlw $4, %dx
    orb %al, %dl
    incw %bp
    cmpw $4, %bp
    ja badScript
    jmp nextChar
separator:
    call storeWord
    jmp nextChar
comment:
    call storeWord
skipComment:
    jcxz endOfText
    lodsb
    decw %cx
    cmpb $'\n', %al
    jne skipComment
    jmp nextChar
endOfText:
    call storeWord
    movw %bx, %es:keyCount
    movw $0, %es:nextKey
    movw $0, %es:overrun

    movb $0, %al
    cmpb $0, resident
    jne finish

    movw $0x3516, %ax
    int $0x21
    movw %bx, previous
    movw %es, previous + 2
    movw $0x2516, %ax
    movw $handler, %dx
    int $0x21
    movw 0x2C, %es                /* nothing resident reads the environment */
    movb $0x49, %ah
    int $0x21
    movw $0x3100, %ax
    movw $((residentEnd - _start + 0x100 + 15) / 16), %dx  /* from the PSP on */
    int $0x21

cannotRead:
    movw $cannotReadText, %dx
    jmp fail
badScript:
    movw $badScriptText, %dx
fail:
    movb $0x09, %ah
    int $0x21
    movw $0x4C04, %ax
    int $0x21

/* AL: a hex digit's character in, its value out; carry when it is none. */
hexDigit:
    cmpb $'0', %al
    jb notHex
    cmpb $'9', %al
    jbe decimal
    orb $0x20, %al                /* a-f and A-F alike */
    cmpb $'a', %al
    jb notHex
    cmpb $'f', %al
    ja notHex
    subb $('a' - 10), %al
    clc
    ret
decimal:
    subb $'0', %al
    clc
    ret
notHex:
    stc
    ret

/* Puts the word in DX into the table if any digits were read. */
storeWord:
    testw %bp, %bp
    jz 1f
    cmpw $MAX_KEYS, %bx
    jae tooMany
    shlw $1, %bx
    movw %dx, %es:keys(%bx)
    shrw $1, %bx
    incw %bx
    xorw %dx, %dx
    xorw %bp, %bp
1:  ret
tooMany:
    popw %ax                      /* the caller's return address */
    jmp badScript

scriptName:     .word 0
resident:       .byte 0
cannotReadText: .ascii "KEYFEED: cannot read the script\r\n$"
badScriptText:  .ascii "KEYFEED: not a script of hex keystroke words\r\n$"

    .section .bss
scriptText:     .skip SCRIPT_LIMIT
