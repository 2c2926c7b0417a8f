/* A .COM program: code, data and stack in the one segment of the PSP. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
    .text 0x100 : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }

    /* Nothing runs static constructors, so there must be none. */
    .constructors : { *(.init_array*) *(.ctors*) *(.preinit_array*) }

    .bss (NOLOAD) : {
        bssStart = .;
        *(.bss .bss.*)
        *(COMMON)
        bssEnd = .;
    }

    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) *(.fini_array*) *(.dtors*) }
}

commandTail = 0x80;

ASSERT(SIZEOF(.constructors) == 0, "static constructors are not run")
ASSERT(bssEnd <= 0xF000, "program and a 4 KiB stack do not fit one segment")
