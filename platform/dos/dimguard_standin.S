/* The project's stand-in for DIMGUARD: no blanker, just the resident part
   DGSETUP looks for. The file carries "IN=" at offset 174 and the scrambled
   record behind it (put in by dgsetup_make_sample); when run, the program
   moves those 76 bytes to a paragraph boundary, descrambles the record
   there and stays resident with nothing else. */

#define FILE_BLOCK_OFFSET 174          /* where "IN=" sits in the file */
#define BLOCK_BYTES 76                 /* "IN=" and the 73-byte record */
#define RECORD_START 3                 /* the record's resident offset */
#define RESIDENT_BLOCK 0x80            /* the command tail, spent by then */
#define RESIDENT_PARAGRAPHS ((RESIDENT_BLOCK + BLOCK_BYTES + 15) / 16)

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    jmp install

    .org FILE_BLOCK_OFFSET
fileBlock:
    .fill BLOCK_BYTES, 1, 0

install:
    cld
    movw $fileBlock, %si
    movw $RESIDENT_BLOCK, %di
    movw $BLOCK_BYTES, %cx
    rep movsb

    /* The block starts a segment of its own, so a byte's offset in it is the
       resident offset r of the scramble rule: plain = stored ^ r ^ key. */
    movw $RECORD_START, %bx
descramble:
    movb %bl, %al
    xorb $DGSETUP_SCRAMBLE_KEY, %al
    xorb %al, RESIDENT_BLOCK(%bx)
    incw %bx
    cmpw $BLOCK_BYTES, %bx
    jb descramble

    movb $0x09, %ah
    movw $loaded, %dx
    int $0x21

    /* Nothing resident reads the environment. */
    movw 0x2C, %es
    movb $0x49, %ah
    int $0x21

    movw $0x3100, %ax
    movw $RESIDENT_PARAGRAPHS, %dx
    int $0x21

loaded:
    .ascii "DIMGUARD stand-in resident.\r\n$"
