/* ENDQEMU: ends the QEMU machine the tests run FreeDOS in. DOS's buffers
   are flushed first, so everything written reaches the disk images, then
   a byte to QEMU's isa-debug-exit port ends QEMU with status
   (byte << 1) | 1. The byte is fixed: 16 gives status 33, which no QEMU
   failure gives. On a machine without that port the program just ends. */

#define DEBUG_EXIT_PORT 0xF4
#define FINISHED 16

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    movb $0x0D, %ah               /* disk reset: write back every buffer */
    int $0x21
    movb $FINISHED, %al
    outb %al, $DEBUG_EXIT_PORT
    movw $0x4C00, %ax
    int $0x21
